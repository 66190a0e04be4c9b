// The reading dictionaries on 50 common names: how many each reads right, which is
// how the one the program uses was chosen, and what a suggestion looks like.
#include <iostream>

#include "store/reading_dictionary.h"
#include "store_fixture.h"

using namespace kestrova;

namespace {

struct Name {
    const char* name;
    const char* reading;
};

// Common family names with common given names, as parents and children are listed.
const Name kNames[] = {
    {"佐藤 健太", "さとう けんた"},
    {"鈴木 花子", "すずき はなこ"},
    {"高橋 翔太", "たかはし しょうた"},
    {"田中 美咲", "たなか みさき"},
    {"伊藤 大輔", "いとう だいすけ"},
    {"渡辺 陽子", "わたなべ ようこ"},
    {"山本 直樹", "やまもと なおき"},
    {"中村 優子", "なかむら ゆうこ"},
    {"小林 拓也", "こばやし たくや"},
    {"加藤 恵", "かとう めぐみ"},
    {"吉田 誠", "よしだ まこと"},
    {"山田 太郎", "やまだ たろう"},
    {"佐々木 翼", "ささき つばさ"},
    {"山口 亮", "やまぐち りょう"},
    {"松本 愛", "まつもと あい"},
    {"井上 健", "いのうえ けん"},
    {"木村 真由美", "きむら まゆみ"},
    {"林 浩二", "はやし こうじ"},
    {"斎藤 和子", "さいとう かずこ"},
    {"清水 隆", "しみず たかし"},
    {"山崎 明美", "やまざき あけみ"},
    {"森 大樹", "もり だいき"},
    {"池田 さくら", "いけだ さくら"},
    {"橋本 智子", "はしもと ともこ"},
    {"阿部 修", "あべ おさむ"},
    {"石川 裕子", "いしかわ ゆうこ"},
    {"山下 悠斗", "やました ゆうと"},
    {"中島 結衣", "なかじま ゆい"},
    {"石井 学", "いしい まなぶ"},
    {"小川 沙織", "おがわ さおり"},
    {"前田 浩", "まえだ ひろし"},
    {"岡田 聡", "おかだ さとし"},
    {"長谷川 茂", "はせがわ しげる"},
    {"藤田 里美", "ふじた さとみ"},
    {"後藤 大翔", "ごとう ひろと"},
    {"近藤 陽菜", "こんどう ひな"},
    {"村上 蓮", "むらかみ れん"},
    {"遠藤 美穂", "えんどう みほ"},
    {"青木 達也", "あおき たつや"},
    {"坂本 舞", "さかもと まい"},
    {"斉藤 雄一", "さいとう ゆういち"},
    {"福田 千尋", "ふくだ ちひろ"},
    {"太田 和也", "おおた かずや"},
    {"西村 香織", "にしむら かおり"},
    {"藤井 剛", "ふじい つよし"},
    {"金子 由美子", "かねこ ゆみこ"},
    {"岡本 純一", "おかもと じゅんいち"},
    {"藤原 彩", "ふじわら あや"},
    {"中野 健一", "なかの けんいち"},
    {"三浦 奈々", "みうら なな"},
};

int correct(const ReadingDictionary& d) {
    int ok = 0;
    for (const Name& n : kNames) {
        const QString got = d.suggest(QString::fromUtf8(n.name));
        if (got == QString::fromUtf8(n.reading)) ++ok;
        else std::cout << "  " << n.name << ": " << got.toStdString() << " (" << n.reading << ")\n";
    }
    return ok;
}

}  // namespace

// Measured here: UniDic 49/50, IPAdic 46/50. IPAdic is the one installed (about
// 50 MB against UniDic's 5 GB); UniDic is used when present.
TEST(ReadingDictionary, EachInstalledDictionaryReadsCommonNames) {
    const ReadingDictionary unidic(QStringLiteral("/var/lib/mecab/dic/unidic"));
    const ReadingDictionary ipadic(QStringLiteral("/var/lib/mecab/dic/ipadic-utf8"));
    if (!unidic.available() && !ipadic.available()) GTEST_SKIP() << "no MeCab dictionary installed";
    int u = -1, i = -1;
    if (unidic.available()) {
        std::cout << "UniDic misses:\n";
        u = correct(unidic);
        EXPECT_GE(u, 45);  // 90 %: below that a suggestion would be more trouble than help
    }
    if (ipadic.available()) {
        std::cout << "IPAdic misses:\n";
        i = correct(ipadic);
        EXPECT_GE(i, 45);
    }
    std::cout << "UniDic " << u << "/50, IPAdic " << i << "/50 (-1: not installed)\n";
    if (u >= 0 && i >= 0) EXPECT_GT(u, i);  // why UniDic comes first when both are there
}

TEST(ReadingDictionary, SuggestionsKeepTheNamesSpacesAndKanaAndRefuseUnknownWords) {
    const ReadingDictionary& d = ReadingDictionary::shared();
    if (!d.available()) GTEST_SKIP() << "no MeCab dictionary installed";
    EXPECT_EQ(d.suggest("山田　太郎"), QStringLiteral("やまだ たろう"));  // an ideographic space too
    EXPECT_EQ(d.suggest("山田太郎"), QStringLiteral("やまだたろう"));
    EXPECT_EQ(d.suggest("池田 さくら"), QStringLiteral("いけだ さくら"));
    EXPECT_EQ(d.suggest("ヤマダ"), QStringLiteral("やまだ"));
    EXPECT_EQ(d.suggest("Xqzvw"), QString());  // no reading rather than a guess
    EXPECT_EQ(d.suggest(""), QString());
}

TEST(ReadingDictionary, WithoutADictionaryThereAreNoSuggestions) {
    const ReadingDictionary none(QStringLiteral("/nonexistent/dictionary"));
    EXPECT_FALSE(none.available());
    EXPECT_EQ(none.suggest("山田 太郎"), QString());
}

// Which readings the batch preview ticks: the rule on the words the dictionary read.
TEST(ReadingDictionary, ASureReadingIsAFamilyNameOrAGivenNameReadOneWay) {
    using K = NameWordKind;
    const NameWord kana{K::Kana}, family{K::FamilyName}, given{K::GivenName, 1}, given_two{K::GivenName, 2},
        other{K::Other};
    struct Case {
        const char* what;
        std::vector<NameWord> part;
        bool sure;
    };
    const Case cases[] = {
        {"a family name", {family}, true},
        {"a given name read one way", {given}, true},
        {"family and given name without a space", {family, given}, true},
        {"kana as written", {kana, kana}, true},
        {"a given name with other readings (葵: あおい, まもる)", {given_two}, false},
        {"a given name as two words (陽翔: 陽+翔)", {given, given}, false},
        {"a common word (陽菜: 陽+菜)", {other, other}, false},
        {"a family name after a given name", {given, family}, false},
        {"kana with kanji", {kana, given}, false},
        {"two family names", {family, family}, false},
        {"nothing read", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(sure_reading(c.part), c.sure) << c.what;
}

TEST(ReadingDictionary, ChildrensNamesTheDictionaryMisreadsAreNotSure) {
    const ReadingDictionary& d = ReadingDictionary::shared();
    if (!d.available()) GTEST_SKIP() << "no MeCab dictionary installed";
    struct Case {
        const char* name;
        const char* parent;  // empty: read as a parent's name
        bool sure;
    };
    const Case cases[] = {
        {"山田 太郎", "", true},
        {"中島", "", true},           // a family name
        {"池田 さくら", "", true},    // kana as written
        {"山田 健", "", false},       // けん, たけし or たける
        {"花子", "山田 太郎", true},
        {"結衣", "中島 優子", true},
        {"陽翔", "佐藤 美咲", false},  // read よう + しょう
        {"葵", "山田 花子", false},    // read as the given name まもる
        {"陽菜", "近藤 恵", false},
    };
    for (const Case& c : cases) {
        const ReadingDictionary::Reading r =
            *c.parent ? d.read_child(QString::fromUtf8(c.name), QString::fromUtf8(c.parent)) : d.read(QString::fromUtf8(c.name));
        EXPECT_FALSE(r.text.isEmpty()) << c.name;
        EXPECT_EQ(r.sure, c.sure) << c.name << " read " << r.text.toStdString();
    }
    // The reading itself is the same as before.
    EXPECT_EQ(d.read_child("花子", "山田 太郎").text, d.suggest_child("花子", "山田 太郎"));
}
