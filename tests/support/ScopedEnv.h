/*
 * Saves an environment variable on construction and restores it on destruction, so nested objects
 * for one name undo their changes in reverse order. Two helpers turn filesystem paths into Qt
 * strings and bytes.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <filesystem>

// Sets or clears an environment variable for one test and puts the old
// value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : Name(name) {
        // Recorded apart from the value, because qgetenv gives an empty array for an unset
        // variable too.
        Had = qEnvironmentVariableIsSet(name);
        Old = qgetenv(name);
        qputenv(name, value);
    }
    explicit ScopedEnv(const char* name) : Name(name) {
        Had = qEnvironmentVariableIsSet(name);
        Old = qgetenv(name);
        qunsetenv(name);
    }
    ~ScopedEnv() {
        if (Had) {
            qputenv(Name, Old);
        } else {
            qunsetenv(Name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* Name;
    QByteArray Old;
    bool Had = false;
};

inline QString QPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

inline QByteArray EnvPath(const std::filesystem::path& path) {
    return QByteArray::fromStdString(path.string());
}
