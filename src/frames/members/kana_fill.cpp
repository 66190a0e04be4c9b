#include "frames/members/kana_fill.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>

#include "store/kana.h"

namespace kestrova {

KanaFill::KanaFill(QLineEdit* name, QLineEdit* kana) : QObject(kana), name_(name), kana_(kana) {
    owned_ = kana_->text().trimmed().isEmpty();
    name_->installEventFilter(this);
    // Only what the user types counts as theirs; our own setText does not emit this.
    connect(kana_, &QLineEdit::textEdited, this, [this](const QString& text) {
        owned_ = text.trimmed().isEmpty();
        composed_.clear();
    });
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) return;
        // The name was cleared: a reading composed for it no longer applies.
        pending_.clear();
        composed_.clear();
        if (owned_) kana_->clear();
    });
}

bool KanaFill::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_ && event->type() == QEvent::InputMethod) {
        const auto* ime = static_cast<QInputMethodEvent*>(event);
        const QString preedit = ime->preeditString();
        const QString commit = ime->commitString();
        if (!commit.isEmpty()) {
            // Kana committed as they are are their own reading; a conversion's
            // reading is what was composed before it. Latin letters add nothing.
            QString piece;
            if (commit.trimmed().isEmpty()) {
                // The space between family and given name.
                if (!composed_.isEmpty()) piece = QStringLiteral(" ");
            } else if (is_kana(commit)) {
                piece = commit;
            } else if (!pending_.isEmpty()) {
                piece = pending_;
            }
            pending_.clear();
            if (!piece.isEmpty() && owned_) {
                composed_ += piece;
                _write(composed_);
            }
        }
        // The composition of the next piece, as long as it is still kana (not yet
        // converted, nor half-typed romaji).
        if (is_kana(preedit)) pending_ = preedit;
    }
    return QObject::eventFilter(watched, event);
}

void KanaFill::_write(const QString& reading) { kana_->setText(normalize_reading(reading)); }

}  // namespace kestrova
