#pragma once
// Suggested readings of names from MeCab with the UniDic dictionary of the
// distribution (unidic-mecab), which read 49 of 50 common Japanese names right
// where IPAdic read 46 (tests/store/reading_dictionary_test.cpp). IPAdic is
// used when UniDic is not installed; with neither there are no suggestions and
// everything else works as before.
//
// A suggestion is only ever shown for the user to accept or correct: no program
// can be sure how a name is read.

#include <QString>
#include <memory>
#include <vector>

namespace kestrova {

// How the dictionary read one word of a name.
enum class NameWordKind { Kana, FamilyName, GivenName, Other };
struct NameWord {
    NameWordKind kind = NameWordKind::Other;
    int given_readings = 0;  // how many readings as a given name the dictionary knows for the word's text
};
// Whether the reading of one part of a name (the text between spaces) can be
// trusted: kana read as written, a family name, a given name the dictionary reads
// only one way as a given name, or a family name followed by such a given name.
// A given name made of several words (陽翔 as 陽+翔, ようしょう) or one with other
// readings (葵: あおい and まもる) is not: most children's names are like that.
bool sure_reading(const std::vector<NameWord>& part);

class ReadingDictionary {
public:
    // Opens the dictionary in `dictionary_dir`; empty: the best one installed.
    explicit ReadingDictionary(const QString& dictionary_dir = QString());
    ~ReadingDictionary();
    ReadingDictionary(const ReadingDictionary&) = delete;
    ReadingDictionary& operator=(const ReadingDictionary&) = delete;

    // The one the program uses, opened at its first use.
    static ReadingDictionary& shared();

    bool available() const;
    QString dictionary_dir() const;
    // The reading of `name` in hiragana, its parts separated by spaces as the name's
    // are; "" when any word of it is unknown to the dictionary (no guess is better
    // than a wrong one) or no dictionary is installed. Kana in the name are kept.
    QString suggest(const QString& name) const;
    // The same for a child's name, which rosters often write without the family
    // name: read after the family name of `parent_name` (花子 alone reads はなご, after
    // 山田 はなこ). A name that has its own family name is read as it is.
    QString suggest_child(const QString& name, const QString& parent_name) const;

    // A suggestion with whether the dictionary is sure of it (sure_reading of
    // each part read; for a child's name, of its own part).
    struct Reading {
        QString text;
        bool sure = false;
    };
    Reading read(const QString& name) const;
    Reading read_child(const QString& name, const QString& parent_name) const;

private:
    struct Parts;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace kestrova
