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
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

std::optional<QString> read_grade(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(?:小(?:学校?)?)?([1-6])(?:年生?)?$"));
    const QRegularExpressionMatch m = form.match(fold_name(text));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1) + QStringLiteral("年");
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
    for (;;) {
        const QRegularExpressionMatch m = last_group.match(rest);
        if (!m.hasMatch()) break;
        const QString inner = m.captured(2).trimmed();
        if (c.grade.isEmpty() && c.bad_grade.isEmpty() && read_grade(inner)) {
            c.grade = *read_grade(inner);
        } else if (c.kana.isEmpty() && is_kana(inner)) {
            c.kana = normalize_reading(inner);
        } else if (c.grade.isEmpty() && c.bad_grade.isEmpty() && grade_like.match(inner).hasMatch()) {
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
    if (t.isEmpty()) return {};
    for (const QString& c : choices)
        if (fold_name(folded(c)) == t) return c;
    return {};
}

QStringList similar_choices(const QString& text, const QStringList& choices) {
    const QString t = fold_name(folded(text));
    QStringList out;
    if (t.isEmpty()) return out;
    for (const QString& choice : choices) {
        const QString c = fold_name(folded(choice));
        bool close = c.contains(t) || t.contains(c);
        for (int i = 0; !close && i + 2 <= t.size(); ++i) close = c.contains(t.mid(i, 2));
        if (close) out << choice;
    }
    return out;
}

}  // namespace kestrova
