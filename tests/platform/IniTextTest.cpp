/*
 * Checks that setting values come back exactly as they were stored, whatever characters they hold.
 * One list of difficult texts goes three ways: through the escaping functions alone, through a
 * file written and read by KeyValueStore, and crosswise between KeyValueStore and Qt's own INI
 * reader and writer. A table of hand-written files then tests the reader by itself, with syntax
 * and damage that the writer would not produce.
 */
#include "platform/IniText.h"
#include "platform/KeyValueStore.h"

#include "support/DiskCopy.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The special character comes as a number of its own because the two strings cannot carry it: a
// zero byte would end a char pointer, and a lone surrogate has no valid UTF-8 form.
QString WithChar(const char* before, char16_t ch, const char* after) {
    return QString::fromUtf8(before) + QChar(ch) + QString::fromUtf8(after);
}

// Texts a user can put into the interval box or pick as a sound file, and
// texts that look like the format's own syntax.
std::vector<QString> AwkwardTexts() {
    // Several odd characters are followed directly by hex digits. That catches a numeric escape
    // that runs on into the text: character 1 written as \x1 in front of "ab" would be read back
    // as \x1ab.
    return {
        QString(),
        QStringLiteral("120"),
        QStringLiteral(" 120"),
        QStringLiteral("120 "),
        QStringLiteral("   "),
        QStringLiteral("\t"),
        QStringLiteral("C:\\Program Files\\Sounds\\ding.wav"),
        QStringLiteral("/home/user/My Sounds/a, b; c=d.wav"),
        QStringLiteral("\"quoted\" and 'single'"),
        QStringLiteral("ends with a backslash\\"),
        QStringLiteral("\\x41 \\0 \\n are not escapes here"),
        QStringLiteral("@"),
        QStringLiteral("@@twice"),
        QStringLiteral("@Invalid()"),
        QStringLiteral("@ByteArray(abc)"),
        QStringLiteral("@Rect(1 2 3 4)"),
        QStringLiteral("@String(x)"),
        QStringLiteral("line\nbreak\r\nand\rmore"),
        QStringLiteral("%20%U0041 [General] key=value ;comment #hash"),
        QString::fromUtf8("ünïcødé Ωμέγα 日本語 🎵"),
        WithChar("nul", u'\0', "1f"),
        WithChar("", u'\x01', "ab"),
        WithChar("del", u'\x7f', "end"),
        WithChar("lone ", u'\xd800', "1 surrogate"),
        WithChar("", u'\xdfff', ""),
        WithChar("", u'\xfeff', " a byte-order mark"),
    };
}

TEST(IniText, EveryTextSurvivesEscapingExactly) {
    for (const QString& text : AwkwardTexts()) {
        const QByteArray escaped = EscapeIniValue(text);
        EXPECT_EQ(UnescapeIniValue(escaped), text) << escaped.toStdString();
        // An entry takes one line in the file, so a raw line break in the escaped value would end
        // it early and turn the rest into a line of its own.
        EXPECT_FALSE(escaped.contains('\n')) << escaped.toStdString();
        EXPECT_FALSE(escaped.contains('\r')) << escaped.toStdString();
    }
}

TEST(IniText, EveryTextSurvivesTheStoreFile) {
    TempDir dir;
    const QString file = QPath(dir / "Postwarden.conf");
    const std::vector<QString> texts = AwkwardTexts();
    KeyValueStore::Values values;
    // The index makes the names value0, value1 and so on, so no two texts share a name and
    // overwrite each other.
    for (size_t i = 0; i < texts.size(); ++i) {
        values.emplace_back(QStringLiteral("value%1").arg(i), texts[i]);
    }
    ASSERT_TRUE(KeyValueStore(file).Write(values));

    const KeyValueStore reader(QPath(DiskCopy(dir / "Postwarden.conf")));
    for (const auto& [name, text] : values) {
        // `Read` tells a missing name from an empty value, so the empty text in the list must come
        // back as a value that is there.
        EXPECT_EQ(reader.Read(name), text) << name.toStdString();
    }
}

// The file stays readable by Qt's own INI format and the other way round,
// for every text that format can hold as text.
TEST(IniText, QtIniFormatReadsTheSameText) {
    TempDir dir;
    const QString ours = QPath(dir / "ours.conf");
    const QString theirs = QPath(dir / "theirs.ini");
    const std::vector<QString> texts = AwkwardTexts();
    KeyValueStore::Values values;
    {
        // The inner block matters: QSettings writes its pending changes when it is destroyed, so
        // theirs.ini is complete before it is copied and read below.
        QSettings qt(theirs, QSettings::IniFormat);
        for (size_t i = 0; i < texts.size(); ++i) {
            const QString name = QStringLiteral("value%1").arg(i);
            values.emplace_back(name, texts[i]);
            qt.setValue(name, texts[i]);
        }
    }
    ASSERT_TRUE(KeyValueStore(ours).Write(values));

    QSettings qtReader(QPath(DiskCopy(dir / "ours.conf")), QSettings::IniFormat);
    const KeyValueStore ourReader(QPath(DiskCopy(dir / "theirs.ini")));
    for (const auto& [name, text] : values) {
        // Just the two lone surrogates of the list are left out. The music note is stored as the
        // pair D83C DFB5, so it is still compared.
        if (text.contains(QChar(0xd800)) || text.contains(QChar(0xdfff))) {
            continue; // Qt's writer turns lone surrogates into U+FFFD
        }
        // Both directions are checked for the same text: Qt reads the file KeyValueStore wrote,
        // and KeyValueStore reads the file Qt wrote.
        EXPECT_EQ(qtReader.value(name).toString(), text) << name.toStdString();
        EXPECT_EQ(ourReader.Read(name), text) << name.toStdString();
    }
}

struct HandWritten {
    // The file's bytes as a C string, so a row cannot hold a real zero byte. The row that needs
    // one in its value spells it as the escape \0.
    const char* File;
    const char* Name;
    // `std::nullopt` expects the name not to be found at all, which is different from finding it
    // with an empty value.
    std::optional<QString> Expected;
};

class HandWrittenFile : public ::testing::TestWithParam<HandWritten> {};

TEST_P(HandWrittenFile, ReadsTheTextAsItStands) {
    TempDir dir;
    // The bytes go to disk untouched, without the store's writer, so a row can contain what that
    // writer would never put there.
    WriteFileBytes(dir / "Postwarden.conf", GetParam().File);
    const KeyValueStore store(QPath(dir / "Postwarden.conf"));
    EXPECT_EQ(store.Read(QString::fromUtf8(GetParam().Name)), GetParam().Expected)
        << GetParam().File;
}

// Each row becomes a test of its own. In the escape row \x41 is hex for A and \102 is octal for B.
// A byte-order mark is dropped at the start of the file but kept inside a value. [%General] is a
// group like any other, not the top level, so x is not found there. An unclosed quote runs on over
// the line end and takes y=2 into its text, so y does not exist. A byte that is not UTF-8 becomes
// U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    IniText, HandWrittenFile,
    ::testing::Values(
        // Commas make no list and "@" no type: the text reads as it stands.
        HandWritten{"[General]\nSoundFile=/a b/c, d.wav\n", "SoundFile", "/a b/c, d.wav"},
        HandWritten{"[General]\nx=a,b\n", "x", "a,b"},
        HandWritten{"[General]\nx=\"a, b\", c\n", "x", "a, b, c"},
        HandWritten{"[General]\nx=@Rect(1 2 3 4)\n", "x", "@Rect(1 2 3 4)"},
        HandWritten{"[General]\nx=@Invalid()\n", "x", "@Invalid()"},
        HandWritten{"[General]\nx=@@at\n", "x", "@at"},
        HandWritten{"[General]\nx=@String(a\\0b)\n", "x", WithChar("a", u'\0', "b")},
        // Blanks, quotes, escapes, comments and line ends.
        HandWritten{"[General]\nx =  spaced out  \n", "x", "spaced out"},
        HandWritten{"[General]\nx=\"  kept  \"\n", "x", "  kept  "},
        HandWritten{"[General]\nx=\\x41\\102\\t\\\"\n", "x", "AB\t\""},
        HandWritten{"[General]\r\nx=crlf\r\ny=2\r\n", "x", "crlf"},
        HandWritten{"\xEF\xBB\xBF[General]\nx=bom\n", "x", "bom"},
        HandWritten{"[General]\nx=\\t\xEF\xBB\xBFmark\n", "x",
                    QString::fromUtf8("\t\xEF\xBB\xBFmark")},
        HandWritten{"[General]\nx=1 ; a comment\n", "x", "1"},
        HandWritten{"; comment\n  ; another\n[General]\nx=last line without end", "x",
                    "last line without end"},
        HandWritten{"[General]\nx=one \\\nline\n", "x", "one line"},
        HandWritten{"[General]\nx=\"two\nlines\"\n", "x", "two\nlines"},
        // Sections: the top level before any section, [general] in any case.
        HandWritten{"x=top\n[Other]\nx=other\n", "x", "top"},
        HandWritten{"[general]\nx=lower\n", "x", "lower"},
        HandWritten{"[Other]\nx=other\n", "x", std::nullopt},
        HandWritten{"[%General]\nx=group\n", "x", std::nullopt},
        // Names: escaped names, any letter case, the last of two equal names.
        HandWritten{"[General]\nmy%20name=8\n", "my name", "8"},
        HandWritten{"[General]\nINTERVAL=9\n", "interval", "9"},
        HandWritten{"[General]\nx=1\nx=2\n", "x", "2"},
        // Damage: what can be read is read.
        HandWritten{"[General\nx=unclosed section\n", "x", "unclosed section"},
        HandWritten{"garbage\n\x01\x02\xff\xfe\n[General]\n=no name\nx=\xff ok\n", "x",
                    QString::fromUtf8("\xef\xbf\xbd ok")},
        HandWritten{"[General]\nx=\"never closed\ny=2\n", "y", std::nullopt},
        HandWritten{"[General]\nx=ends in a backslash\\", "x", "ends in a backslash"}));

} // namespace
