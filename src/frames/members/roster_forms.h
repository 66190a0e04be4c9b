#pragma once
// The pieces of the roster forms schools hand over, read one cell at a time:
// siblings in one cell, readings in parentheses after a name, grades written as
// "6年生", "６年" or "小6", and positions or departments typed in another width.

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrova {

// A name as compared between rows and with stored members: width folded (NFKC),
// without any spaces (full-width "佐藤　一郎" is "佐藤 一郎" is "佐藤一郎").
QString fold_name(const QString& name);

// "6年", "６年", "6年生", "小6", "小学6年", "小学校6年生" and a bare "6" are 6年;
// nothing for anything else.
std::optional<QString> read_grade(const QString& text);

// The same grade spellings inside a longer text, each rewritten as "N年"
// ("花子 小3" is "花子 3年", "6年生" is "6年"); a bare digit is left as it is.
// The text is expected already width-folded (fold_for_search).
QString canonical_grades(const QString& text);

// The siblings of one cell: separated by "、", "・", ",", "，", "／" or line
// breaks; parts left empty are dropped.
QStringList split_siblings(const QString& cell);

// One child as written: "太郎（たろう）(3年)", "太郎(3年)", "太郎（タロウ）" or "太郎".
// Parenthesised groups at the end are a grade when they read as one, else a
// reading when they are kana; the grade or reading stays empty when not given.
struct WrittenChild {
    QString name;
    QString kana;   // as stored (hiragana)
    QString grade;  // one of GRADES, or empty
    QString bad_grade;  // a parenthesised text that looked like a grade but is none ("7年")
};
WrittenChild read_child(const QString& part);

// The choice `text` means after width folding and case ("ＰＴＡ会長" is "PTA会長"),
// or a null text when it means none.
QString match_choice(const QString& text, const QStringList& choices);
// The office `text` means: one of POSITIONS after width folding and case, or a
// name rosters use for one ("会長" is PTA会長, "副 会長" is PTA副会長); a null
// text when it means none.
QString match_position(const QString& text);
// The choices an unknown text could mean: those containing it, contained in it, or
// sharing two characters in a row with it; in the choices' order.
QStringList similar_choices(const QString& text, const QStringList& choices);

}  // namespace kestrova
