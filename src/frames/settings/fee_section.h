#pragma once
// The settings page's "💴 会費" section: the yearly fee per family (0: fees are
// not used) and, for a PTA that charges per child, the amount each child after
// the first adds. Reads the store whenever it is shown.

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace kestrova {

class DataManager;
class ScreenHost;

class FeeSection : public QWidget {
    Q_OBJECT
public:
    FeeSection(QWidget* parent, DataManager& dm, ScreenHost& app);

    void refresh();
    void _save();

protected:
    void showEvent(QShowEvent* e) override;

private:
    DataManager& dm_;
    ScreenHost& app_;
    QLineEdit* per_family_ = nullptr;
    QCheckBox* per_child_on_ = nullptr;
    QLineEdit* per_child_ = nullptr;
};

}  // namespace kestrova
