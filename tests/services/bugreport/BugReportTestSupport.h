#pragma once
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QTemporaryFile>

#include "platform/core/process/ToolPaths.h"
#include "services/bugreport/SystemFacts.h"

namespace bugreporttest {

// English number and date forms for the life of the object.
class EnglishLocale {
public:
    EnglishLocale() : m_old(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// Runs a shell script whenever the system names toolPath.
class ToolOverride {
public:
    ToolOverride(const QString& toolPath, const QByteArray& script) : m_toolPath(toolPath)
    {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/bugreport-tool-XXXXXX"));
        file.setAutoRemove(false);
        if (file.open()) {
            file.write("#!/bin/sh\n" + script + "\n");
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_script = file.fileName();
            file.close();
        }
        ToolPaths::SetOverrideForTesting(toolPath, m_script);
    }
    ~ToolOverride()
    {
        ToolPaths::SetOverrideForTesting(m_toolPath, QString());
        QFile::remove(m_script);
    }
    ToolOverride(const ToolOverride&) = delete;
    ToolOverride& operator=(const ToolOverride&) = delete;

private:
    QString m_toolPath;
    QString m_script;
};

// Hands a fixed machine description to the system profile for the life of the object.
class ScopedFacts {
public:
    explicit ScopedFacts(const SystemFacts& facts) : m_previous(SystemFactsSource::SetSource([facts] { return facts; }))
    {
    }
    ~ScopedFacts() { SystemFactsSource::SetSource(std::move(m_previous)); }
    ScopedFacts(const ScopedFacts&) = delete;
    ScopedFacts& operator=(const ScopedFacts&) = delete;

private:
    SystemFactsSource::Source m_previous;
};

// A small machine: two interfaces, round memory figures.
SystemFacts FixtureMachine();

// What a report's "sysversion" says on this machine: the running system as its
// os-release names it, then the emulated macOS version, labelled.
QString expectedSystemVersion();

}  // namespace bugreporttest
