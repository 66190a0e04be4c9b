#pragma once
// MinutesDialog: one set of meeting minutes, its title, date, event, text and
// attached files with their captions. A new record's identifier is drawn when the
// dialog opens, so that files chosen are copied into the record's own folder at
// once (minutes_attachments.h). Closing without a save, whichever way (キャンセル,
// the window's close button, Escape, the closing of its owner), deletes the copies
// made in this opening; the save deletes the files taken off the list.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "frames/minutes/minutes_attachments.h"
#include "store/records.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kestrova {

class CardStrip;
class DataManager;
class DateEntry;

class MinutesDialog : public QDialog {
    Q_OBJECT
public:
    // `minutes` invalid for a new record; `callback` runs after a save, once the dialog is closed.
    MinutesDialog(QWidget* owner, DataManager& dm, const Minutes& minutes, std::function<void()> callback);
    ~MinutesDialog() override;

    void _save();
    void _add_files();

    const QString& minutes_id() const { return minutes_id_; }
    bool is_new() const { return is_new_; }
    CardStrip* attachment_strip() const { return strip_; }
    const MinutesAttachments& attachments() const { return attachments_; }
    // The event choice's identifiers, "" for "(なし)" first, in the order of its labels.
    const QStringList& event_ids() const { return event_ids_; }

    void done(int result) override;
    // キャンセル, Escape and the close button: asks first when anything was changed.
    void reject() override;

private:
    void _build();
    void _fill(const Minutes& m);
    void _clean_up();
    // Every field as it stands, to compare with what the dialog opened with.
    QStringList _entered() const;

    DataManager& dm_;
    QString minutes_id_;
    bool is_new_;
    std::function<void()> callback_;
    MinutesAttachments attachments_;
    QStringList event_ids_;
    bool saved_ = false;
    bool cleaned_ = false;

    QLineEdit* title_ = nullptr;
    DateEntry* date_ = nullptr;
    QComboBox* event_ = nullptr;
    QPlainTextEdit* content_ = nullptr;
    CardStrip* strip_ = nullptr;
    QStringList opened_with_;
};

}  // namespace kestrova
