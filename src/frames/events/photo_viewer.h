#pragma once
// PhotoViewer: one photo at a time at the size of its window, stepping through
// the photos of the event dialog's strip with "◀ 前へ" / "次へ ▶" or the arrow keys.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrova {

class ElidedLabel;

class PhotoViewer : public QWidget {
    Q_OBJECT
public:
    // `all_paths` empty: only `path`. Starts at the first occurrence of `path`, or at 0.
    // `names`: the name shown for each path (the file's own name); a missing or empty
    // one shows the last part of the path.
    PhotoViewer(QWidget* owner, const QString& path, const QStringList& all_paths = {},
                const QStringList& names = {});

    void _prev();
    void _next();
    // Shows the picture at the current position, fitted to the canvas.
    void _load_image();

    int current_idx() const { return current_idx_; }
    const QStringList& all_paths() const { return all_paths_; }
    // The picture on the canvas (null while an error is shown).
    const QImage& shown() const { return shown_; }
    QString index_text() const;
    QString path_text() const;
    // The error written on the canvas, or "".
    const QString& error_text() const { return error_; }
    QWidget* canvas() const { return canvas_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void _paint_canvas();

    QStringList all_paths_;
    QStringList names_;
    int current_idx_ = 0;
    QImage shown_;      // fitted to the canvas
    QImage decoded_;    // as decoded for the current file; a smaller canvas scales it down
    QSize natural_;     // the current file's own size, rotation applied
    int decoded_idx_ = -1;
    QString error_;

    ElidedLabel* index_line_ = nullptr;
    ElidedLabel* path_line_ = nullptr;
    QWidget* canvas_ = nullptr;
};

}  // namespace kestrova
