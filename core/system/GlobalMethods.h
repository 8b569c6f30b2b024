#pragma once
#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <memory>

// The system and version helpers of the shared GlobalMethods module. (Its truth
// value of a loose value, CBool, lives with the text helpers in core/convert.)
namespace GlobalMethods {

// The shared random source. Nil until the start-up stage that loads the essentials
// creates it; the temporary-file namer draws from it when it is there.
std::shared_ptr<QRandomGenerator>& MasterRandom();

// The running system is at least the version given as a Gestalt "sysv" code
// (0x1070 = 10.7). The running system is the emulated one (EmulatedSystemVersion).
bool IsAtLeastOS(int32_t code);

// The preference "ShowDebugMenu" of our own domain, read anew at every call, so a
// change made from outside the program counts at once. False until the
// preferences are loaded.
bool DebuggingEnabledBRX();

// 1 when versionA is newer, -1 when it is older, 0 when equal. Only the first
// three dot-separated parts count, each compared as a number; missing parts are 0.
int32_t CompareVersions(const QString& versionA, const QString& versionB);

// CFBundleName of the main bundle's Info.plist; "Purgelane" outside a bundle or
// when the entry is missing.
QString GetBundleName();

// Height of a screen-wide menu bar. Here the menu bar sits inside the main window,
// and a screen's available geometry already leaves panels out, so there is none: 0.
int32_t GetMenuBarHeight();

// Asks the application to quit through its ordinary quit sequence. Without an
// application object the process ends at once.
void ForceQuit();

// AppleScript does not exist here: always false, with a text saying so. Callers
// fall back to their own way.
bool ExecuteAppleScript(const QString& source, QString& resultText);

// The singular word for a count of exactly 1, the plural one otherwise.
QString PluralizeBRX(int32_t count, const QString& singular, const QString& plural);

// Font sizes need no fixing on this platform.
int32_t Win32FixFontSize(const QString& fontName, int32_t size);

}  // namespace GlobalMethods
