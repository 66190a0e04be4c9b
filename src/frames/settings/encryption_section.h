#pragma once
// The settings page's "🔐 データの暗号化" section: one check box that turns the
// records' encryption at rest on (after the question, the current password and the
// recovery sheet) or off again (after the question and the current password). It
// can be ticked only while a password is set.

#include <QWidget>

class QCheckBox;

namespace kestrova {

class DataManager;

class EncryptionSection : public QWidget {
    Q_OBJECT
public:
    EncryptionSection(QWidget* parent, DataManager& dm);

    // The box as the store stands: ticked when encrypted, usable with a password.
    void refresh();
    void _turn_on();
    void _turn_off();

private:
    void _toggled(bool on);
    // After the question was answered with はい.
    void _encrypt(const QString& password);
    void _decrypt(const QString& password);

    DataManager& dm_;
    QCheckBox* box_ = nullptr;
};

}  // namespace kestrova
