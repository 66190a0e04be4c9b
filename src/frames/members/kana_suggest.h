#pragma once
// Suggested readings in the member screens: an empty ふりがな field shows the
// dictionary's reading of its name as a grey hint, and takes it only when the
// user asks ("候補を入力"); nothing is stored without being shown first.

#include <QObject>
#include <QString>

class QLineEdit;

namespace kestrova {

class ReadingDictionary;

// The dictionary the screens ask; the shared one unless a test set another.
// Returns the previous one.
const ReadingDictionary* use_reading_dictionary(const ReadingDictionary* dictionary);
const ReadingDictionary& reading_dictionary();

class KanaSuggest : public QObject {
    Q_OBJECT
public:
    // A child of `kana`; `placeholder` is shown when there is no suggestion. With
    // `parent`, the name is a child's, read after the parent's family name.
    KanaSuggest(QLineEdit* name, QLineEdit* kana, const QString& placeholder, QLineEdit* parent = nullptr);
    // The reading suggested for the name as it stands; "" when none.
    QString suggestion() const { return suggestion_; }
    // Puts the suggestion into an empty ふりがな field; true when it did.
    bool accept();

private:
    void _update();

    QLineEdit* name_;
    QLineEdit* kana_;
    QLineEdit* parent_;
    QString placeholder_;
    QString suggestion_;
};

}  // namespace kestrova
