/*
 * Steps through a list of picture files in a window of its own and shows each one fitted to a
 * canvas. A move to another position and a resize of the canvas both lead to _load_image, which
 * decodes the file or reuses the last decode, prepares shown_ and error_, sets the two text lines
 * and asks for a repaint. The canvas is a plain QWidget, so its paint and resize events come in
 * through eventFilter. Painting only draws what _load_image has left and never reads a file.
 */
#include "frames/events/photo_viewer.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "frames/widgets/click_label.h"
#include "frames/widgets/look.h"
#include "media/picture_reader.h"

namespace kestrova {

namespace {

// Why a file could not be shown, without decoding it again.
QString read_error(const QString& path) {
    // Asked first, so that a missing file gets its own message instead of the reader's. The last
    // text below is for a file in which the reader finds no fault although no picture came out of
    // it.
    if (!QFileInfo::exists(path)) return QStringLiteral("ファイルが見つかりません");
    const QString why = media::PictureReader(path).error();
    if (!why.isEmpty()) return why;
    return QStringLiteral("画像データを読み込めませんでした");
}

}  // namespace

PhotoViewer::PhotoViewer(QWidget* owner, const QString& path, const QStringList& all_paths,
                         const QStringList& names)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      all_paths_(all_paths.isEmpty() ? QStringList{path} : all_paths),
      names_(names) {
    setObjectName(QStringLiteral("photo_viewer"));
    // Closing destroys the viewer, so a pointer kept by the caller is no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("写真ビューアー"));
    setMinimumSize(320, 240);
    theme::center_window(this, 800, 620);
    setFocusPolicy(Qt::StrongFocus);
    // indexOf gives -1 for a path that is not in the list; that becomes position 0.
    current_idx_ = std::max(0, int(all_paths_.indexOf(path)));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("viewer_toolbar"));
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    auto* prev = look::button(bar, QStringLiteral("◀ 前へ"), QStringLiteral("prev_button"), QSize(80, 32));
    auto* next = look::button(bar, QStringLiteral("次へ ▶"), QStringLiteral("next_button"), QSize(80, 32));
    // The arrow keys belong to the viewer, not to moving between its buttons.
    prev->setFocusPolicy(Qt::NoFocus);
    next->setFocusPolicy(Qt::NoFocus);
    connect(prev, &QPushButton::clicked, this, &PhotoViewer::_prev);
    connect(next, &QPushButton::clicked, this, &PhotoViewer::_next);
    index_line_ = new ElidedLabel(QString(), bar, Qt::ElideMiddle);
    index_line_->setObjectName(QStringLiteral("index_line"));
    index_line_->setFont(theme::font(11));
    index_line_->setAlignment(Qt::AlignCenter);
    row->addWidget(prev);
    row->addWidget(index_line_, 1);
    row->addWidget(next);
    col->addWidget(bar);

    canvas_ = new QWidget(this);
    canvas_->setObjectName(QStringLiteral("viewer_canvas"));
    // Qt no longer clears the canvas before a paint, so _paint_canvas has to fill the whole of it.
    canvas_->setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_->setFocusPolicy(Qt::NoFocus);
    canvas_->installEventFilter(this);
    col->addWidget(canvas_, 1);

    path_line_ = new ElidedLabel(QString(), this, Qt::ElideMiddle);
    path_line_->setObjectName(QStringLiteral("path_line"));
    path_line_->setFont(theme::font(9));
    path_line_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css("gray35")));
    path_line_->setContentsMargins(8, 2, 8, 2);
    col->addWidget(path_line_);

    // Lay out now, so that the first decode is at the canvas's real size.
    col->activate();
    // Both text lines and the canvas must exist by now, because _load_image writes to them.
    _load_image();
}

QString PhotoViewer::index_text() const { return index_line_->full_text(); }
QString PhotoViewer::path_text() const { return path_line_->full_text(); }

void PhotoViewer::_prev() {
    // No wrapping round: at the first picture nothing happens, and nothing is loaded again.
    if (current_idx_ <= 0) return;
    --current_idx_;
    _load_image();
}

void PhotoViewer::_next() {
    if (current_idx_ >= all_paths_.size() - 1) return;
    ++current_idx_;
    _load_image();
}

void PhotoViewer::_load_image() {
    if (all_paths_.isEmpty()) return;
    const QString path = all_paths_[current_idx_];
    // Leaves 10 px free on each side: a canvas of 800 x 500 gives a box of 780 x 480. A very small
    // canvas counts as 200, so the box is never below 180.
    const QSize box(std::max(canvas_->width(), 200) - 20, std::max(canvas_->height(), 200) - 20);

    // decoded_, natural_ and error_ belong to the position in decoded_idx_. On a move the old
    // decode must go, or one that is large enough would pass the size test below and be shown for
    // the new file. A resize keeps all three.
    if (decoded_idx_ != current_idx_) {
        decoded_ = QImage();
        media::PictureReader reader(path);
        natural_ = reader.size();
        decoded_idx_ = current_idx_;
        error_.clear();
        if (!natural_.isValid()) error_ = read_error(path);
    }
    shown_ = QImage();
    // In a box of 780 x 480 a picture of 4000 x 3000 is wanted at 640 x 480, while one of 300 x
    // 200 keeps its size.
    if (natural_.isValid()) {
        // Fitted, never enlarged beyond the picture's own size.
        const QSize want = natural_.width() > box.width() || natural_.height() > box.height()
                               ? natural_.scaled(box, Qt::KeepAspectRatio)
                               : natural_;
        // Decode again only when the canvas asks for more than the last decode holds.
        if (decoded_.isNull() || decoded_.width() < want.width() || decoded_.height() < want.height()) {
            // After a failure decoded_ stays null, so the next resize tries the file again; a
            // success then clears the old error.
            decoded_ = media::PictureReader(path).read(want);
            if (decoded_.isNull()) error_ = read_error(path);
        }
        if (!decoded_.isNull()) {
            error_.clear();
            shown_ = decoded_.size() == want ? decoded_
                                             : decoded_.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }

    // value() gives an empty string past the end, so names_ may be shorter than the list of paths.
    const QString name = names_.value(current_idx_);
    // The name is filled in last, so a "%1" within a file name is left as it is.
    index_line_->set_full_text(QStringLiteral("%1 / %2  %3")
                                   .arg(current_idx_ + 1)
                                   .arg(all_paths_.size())
                                   .arg(name.isEmpty() ? QFileInfo(path).fileName() : name));
    path_line_->set_full_text(path);
    canvas_->update();
}

bool PhotoViewer::eventFilter(QObject* watched, QEvent* e) {
    if (watched == canvas_) {
        if (e->type() == QEvent::Resize) {
            _load_image();
        } else if (e->type() == QEvent::Paint) {
            _paint_canvas();
            // The event ends here, so the canvas's own paint handling does not run. A resize goes
            // on to the base class instead.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// To be called only during the canvas's paint event, since Qt does not let a QPainter draw on a
// widget at other times.
void PhotoViewer::_paint_canvas() {
    QPainter p(canvas_);
    p.fillRect(canvas_->rect(), theme::color("#1a1a1a"));
    const QPoint centre(canvas_->width() / 2, canvas_->height() / 2);
    if (!shown_.isNull()) {
        // On a canvas of 800 x 500 a picture of 640 x 480 starts at (80, 10).
        p.drawImage(centre - QPoint(shown_.width() / 2, shown_.height() / 2), shown_);
        return;
    }
    if (all_paths_.isEmpty() || error_.isEmpty()) return;
    // Centred on the canvas (whatever its size), so that the text stays in sight.
    p.setPen(Qt::white);
    p.setFont(theme::font(12));
    p.drawText(canvas_->rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("読み込みエラー:\n") + error_);
}

// The buttons and the canvas take no focus, so the keys arrive here. Keys not handled go to
// QWidget, which lets them pass on.
void PhotoViewer::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left:
        _prev();
        return;
    case Qt::Key_Right:
        _next();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

}  // namespace kestrova
