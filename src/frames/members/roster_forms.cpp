/*
 * Reads single roster cells into names, readings, grades, positions and departments. Texts are
 * folded before they are compared, but the match functions return the spelling from the list of
 * choices, not the one typed. Unreadable input gives an empty result, null text or no value, which
 * the caller has to check.
 */
#include "frames/members/roster_forms.h"

#include <QRegularExpression>

#include "store/data_manager.h"
#include "store/kana.h"

namespace kestrova {

namespace {

QString folded(const QString& text) { return fold_for_search(text).trimmed(); }

}  // namespace

QString fold_name(const QString& name) {
    QString t = name.normalized(QString::NormalizationForm_KC);
    // NFKC comes first because it turns the full-width space into a plain one, which \s matches.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

std::optional<QString> read_grade(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(?:小(?:学校?)?)?([1-6])(?:年生?)?$"));
    const QRegularExpressionMatch m = form.match(fold_name(text));
    // The pattern covers the whole text, so "小学校６年" gives 6年 while "7年" and "3年1組" give nothing.
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1) + QStringLiteral("年");
}

QString canonical_grades(const QString& text) {
    // Longest forms first, and never a digit that is part of a longer number.
    static const QRegularExpression form(
        QStringLiteral("(?<![0-9])(?:小(?:学校?)?([1-6])(?:年生?)?|([1-6])年生)(?![0-9])"));
    QString out;
    qsizetype from = 0;
    for (auto it = form.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        // One of the two groups holds the digit: the first for forms beginning with 小, the second
        // for "6年生". In "16年生" the digit before the 6 prevents a match.
        out += (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)) + QStringLiteral("年");
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

QStringList split_siblings(const QString& cell) {
    static const QRegularExpression separators(QStringLiteral("[、・,，／\\r\\n]"));
    QStringList out;
    for (const QString& part : cell.split(separators)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

WrittenChild read_child(const QString& part) {
    static const QRegularExpression last_group(QStringLiteral("^(.*)[(（]([^()（）]*)[)）]\\s*$"));
    static const QRegularExpression grade_like(QStringLiteral("^(?:小|[0-9０-９])"));
    WrittenChild c;
    QString rest = part.trimmed();
    // Takes groups off the end one at a time: "太郎（たろう）(3年)" yields the grade 3年, then the reading
    // たろう, and leaves 太郎. Each pass shortens the text, so the loop ends.
    for (;;) {
        const QRegularExpressionMatch m = last_group.match(rest);
        if (!m.hasMatch()) break;
        const QString inner = m.captured(2).trimmed();
        if (c.grade.isEmpty() && c.bad_grade.isEmpty() && read_grade(inner)) {
            c.grade = *read_grade(inner);
        } else if (c.kana.isEmpty() && is_kana(inner)) {
            c.kana = normalize_reading(inner);
        } else if (c.grade.isEmpty() && c.bad_grade.isEmpty() && grade_like.match(inner).hasMatch()) {
            // "太郎(7年)" lands here. Once a grade is set, a further one stays in the name:
            // "太郎(3年)(4年)" gives 4年 and the name "太郎(3年)".
            c.bad_grade = inner;
        } else {
            break;  // part of the name, e.g. "ジョン(John)"
        }
        rest = m.captured(1).trimmed();
    }
    c.name = rest;
    return c;
}

QString match_choice(const QString& text, const QStringList& choices) {
    const QString t = fold_name(folded(text));
    // A blank text means no choice, even if the list holds an empty entry.
    if (t.isEmpty()) return {};
    for (const QString& c : choices)
        if (fold_name(folded(c)) == t) return c;
    return {};
}

QString match_position(const QString& text) {
    // What rosters write for an office, folded as match_choice folds.
    static const std::pair<QString, QString> other_names[] = {
        {QStringLiteral("会長"), QStringLiteral("PTA会長")},
        {QStringLiteral("副会長"), QStringLiteral("PTA副会長")},
    };
    // The short names are tried before POSITIONS; folding removes inner spaces, so "副 会長" matches
    // too.
    const QString t = fold_name(folded(text));
    for (const auto& [written, office] : other_names)
        if (t == written) return office;
    return match_choice(text, POSITIONS);
}

QStringList similar_choices(const QString& text, const QStringList& choices) {
    const QString t = fold_name(folded(text));
    QStringList out;
    // Every text contains the empty string, so a blank input would otherwise be similar to all
    // choices.
    if (t.isEmpty()) return out;
    for (const QString& choice : choices) {
        const QString c = fold_name(folded(choice));
        bool close = c.contains(t) || t.contains(c);
        // Tries each pair of neighbouring characters: "広報係" gives 広報 and 報係, and the first is
        // found in "広報部". A single character has no pairs and relies on the test above.
        for (int i = 0; !close && i + 2 <= t.size(); ++i) close = c.contains(t.mid(i, 2));
        if (close) out << choice;
    }
    return out;
}

}  // namespace kestrova
