// The media framework comes from a module loaded at the first sound: the
// program carries none of it until then, and a module that cannot be loaded
// is named with the reason while the program goes on without sound.
#include "platform/gui/SoundModule.h"

#include "platform/gui/SoundBackend.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

bool Mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

TEST(SoundModule, WhatCannotBeLoadedIsNamedWithTheReason) {
    TempDir dir;
    const std::filesystem::path text = dir / "postwarden-sound.so";
    WriteFileBytes(text, "not a library at all");
    const QString qtCore =
        QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    const struct {
        const char* what;
        QString file;
        const char* says;
    } cases[] = {
        {"no file", QString::fromStdString((dir / "missing.so").string()), "no such file"},
        {"a text file", QString::fromStdString(text.string()), ""},
        {"a library without the entry", qtCore, "PostwardenSoundBackend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SoundModule::Result result = SoundModule::Load(c.file);
        EXPECT_EQ(result.Backend, nullptr);
        const std::string error = result.Error.toStdString();
        EXPECT_NE(error.find(QFileInfo(c.file).fileName().toStdString()), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(SoundModule, TheModuleBesideTheExecutableBringsTheMediaFramework) {
    // Nothing of this test program has played a sound before: the media
    // library comes with the module, not with the program.
    if (Mapped("libQt6Multimedia"))
        GTEST_SKIP() << "an earlier test in this process loaded the module already";
    EXPECT_TRUE(SoundModule::FileName().endsWith(QStringLiteral("/postwarden-sound.so")));
    SoundBackend* backend = SoundModule::Backend();
    ASSERT_NE(backend, nullptr) << SoundModule::Error().toStdString();
    EXPECT_TRUE(SoundModule::Error().isEmpty());
    EXPECT_TRUE(Mapped("libQt6Multimedia"));
    EXPECT_EQ(SoundModule::Backend(), backend) << "loaded once";
}
