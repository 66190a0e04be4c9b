#pragma once
// MinutesFrame: the minutes of one year (by the year stored on each record) or of
// all years, newest first, beside a preview of the chosen record: its title, date,
// text and the attached files that exist, which open with a click. Records are
// added and edited in MinutesDialog (minutes_dialog.h), printed through the
// browser and written as a PDF to share.

#include <QString>
#include <memory>

#include "frames/screen.h"

class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;

namespace kestrova {

class CardStrip;
class ElidedLabel;
class Minutes;
class MinutesPreviewFiles;

class MinutesFrame : public Screen {
    Q_OBJECT
public:
    MinutesFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    ~MinutesFrame() override;
    void refresh() override;

    void _on_select();
    void _open_add_dialog();
    void add_new() override { _open_add_dialog(); }
    void _open_edit_dialog();
    void _delete_selected();
    void _print();
    void _export_pdf();

    // The record shown in the preview, or "".
    const QString& selected_id() const { return selected_id_; }
    QTreeWidget* minutes_list() const { return list_; }
    QComboBox* year_filter() const { return year_; }
    CardStrip* preview_strip() const { return strip_; }
    QMenu* row_menu() const { return row_menu_; }

    static constexpr int IdRole = Qt::UserRole;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _build();
    QWidget* _build_preview();
    void _show_preview(const Minutes& m);
    void _clear_preview();
    void _show_row_menu(const QPoint& pos);

    QString selected_id_;
    std::unique_ptr<MinutesPreviewFiles> files_;

    QComboBox* year_ = nullptr;
    QLabel* empty_hint_ = nullptr;  // the chosen year is empty, others are not
    QTreeWidget* list_ = nullptr;
    QMenu* row_menu_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QLabel* date_ = nullptr;
    QPlainTextEdit* content_ = nullptr;
    QLabel* attachment_line_ = nullptr;
    CardStrip* strip_ = nullptr;
};

}  // namespace kestrova
