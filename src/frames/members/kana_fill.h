#pragma once
// Fills a ふりがな field from what the user composes in the input method while
// typing a name: the kana shown before each conversion are the reading of what
// that conversion commits (as Japanese spreadsheet and business programs do).
// A reading the user typed or that was stored is never overwritten; clearing the
// ふりがな field hands it back to the composition.

#include <QObject>
#include <QString>

class QLineEdit;

namespace kestrova {

class KanaFill : public QObject {
    Q_OBJECT
public:
    // Watches `name` (input method events) and writes into `kana`; both outlive this
    // object or own it (it is a child of `kana`).
    KanaFill(QLineEdit* name, QLineEdit* kana);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _write(const QString& reading);

    QLineEdit* name_;
    QLineEdit* kana_;
    QString pending_;   // the last composition that was kana alone
    QString composed_;  // the reading gathered from the commits so far
    bool owned_ = true;  // the ふりがな field is ours to fill
};

}  // namespace kestrova
