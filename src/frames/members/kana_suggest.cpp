/*
 * Shows the dictionary's reading of a name as the placeholder of its reading field, and copies it
 * into the field on request. Edits to the watched names recompute the suggestion, which accept()
 * then uses as it stands.
 */
#include "frames/members/kana_suggest.h"

#include <QLineEdit>

#include "store/reading_dictionary.h"

namespace kestrova {

namespace {
const ReadingDictionary* g_dictionary = nullptr;
}

const ReadingDictionary* use_reading_dictionary(const ReadingDictionary* dictionary) {
    const ReadingDictionary* before = g_dictionary;
    g_dictionary = dictionary;
    return before;
}

const ReadingDictionary& reading_dictionary() {
    return g_dictionary ? *g_dictionary : ReadingDictionary::shared();
}

KanaSuggest::KanaSuggest(QLineEdit* name, QLineEdit* kana, const QString& placeholder, QLineEdit* parent)
    : QObject(kana), name_(name), kana_(kana), parent_(parent), placeholder_(placeholder) {
    connect(name_, &QLineEdit::textChanged, this, &KanaSuggest::_update);
    if (parent_) connect(parent_, &QLineEdit::textChanged, this, &KanaSuggest::_update);
    _update();
}

// The dictionary is fetched on each call, so one set by use_reading_dictionary() counts from the
// next edit of a name.
void KanaSuggest::_update() {
    const ReadingDictionary& d = reading_dictionary();
    suggestion_ = parent_ ? d.suggest_child(name_->text(), parent_->text()) : d.suggest(name_->text());
    kana_->setPlaceholderText(suggestion_.isEmpty() ? placeholder_ : QStringLiteral("候補: ") + suggestion_);
}

bool KanaSuggest::accept() {
    // Blanks alone count as an empty field and are replaced.
    if (suggestion_.isEmpty() || !kana_->text().trimmed().isEmpty()) return false;
    kana_->setText(suggestion_);
    return true;
}

}  // namespace kestrova
