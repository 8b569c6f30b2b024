#include "app/shell/MainMenubar.h"

#include <QMenu>

MainMenubar::MainMenubar(QObject* parent) : MenuBarBRX(parent)
{
    BuildFileMenu();
    BuildEditMenu();
    BuildViewMenu();
    BuildWindowMenu();
    BuildHelpMenu();
}

void MainMenubar::BuildFileMenu()
{
    QMenu* m = AddMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"), false);
    AddItem(m, QStringLiteral("FileClose"), QStringLiteral("Close Window"), QStringLiteral("Cmd+W"), false);
    AddSeparator(m, QStringLiteral("FileDivider1"));
    AddItem(m, QStringLiteral("FileQuit"), QStringLiteral("Quit Purgelane"), QStringLiteral("Cmd+Q"), true);
}

void MainMenubar::BuildEditMenu()
{
    QMenu* m = AddMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"), false);
    AddItem(m, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"), true);
    AddSeparator(m, QStringLiteral("EditDivider1"));
    AddItem(m, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Cmd+X"), true);
    AddItem(m, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C"), true);
    AddItem(m, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Cmd+V"), true);
    AddItem(m, QStringLiteral("EditClear"), QStringLiteral("&Delete"), QString(), false);
    AddItem(m, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Cmd+A"), true);
    AddSeparator(m, QStringLiteral("UntitledSeparator3"));
    QMenu* speech = AddSubmenu(m, QStringLiteral("EditSpeech"), QStringLiteral("Speech"), false);
    AddItem(speech, QStringLiteral("SpeechStartSpeaking"), QStringLiteral("Start Speaking"), QString(), false);
    AddItem(speech, QStringLiteral("SpeechStopSpeaking"), QStringLiteral("Stop Speaking"), QString(), false);
    AddSeparator(m, QStringLiteral("EditDivider2"));
    AddItem(m, QStringLiteral("EditPreferences"), QStringLiteral("Preferences..."), QStringLiteral("Cmd+,"), false);
}

void MainMenubar::BuildViewMenu()
{
    QMenu* m = AddMenu(QStringLiteral("ViewMenu"), QStringLiteral("&View"), true);
    AddItem(m, QStringLiteral("ViewHideShowToolbar"), QStringLiteral("Show Toolbar"), QStringLiteral("Cmd+|"), false);
    AddItem(m, QStringLiteral("ViewCustomizeToolbar"), QStringLiteral("Customize Toolbar..."), QString(), false);
}

void MainMenubar::BuildWindowMenu()
{
    QMenu* m = AddMenu(QStringLiteral("WindowMenu"), QStringLiteral("&Window"), false);
    AddItem(m, QStringLiteral("WindowMinimize"), QStringLiteral("Mi&nimize"), QStringLiteral("Cmd+M"), false);
    AddItem(m, QStringLiteral("WindowZoom"), QStringLiteral("Zoom"), QString(), false);
    AddSeparator(m, QStringLiteral("WindowDivider1"));
    AddItem(m, QStringLiteral("WindowBringAlltoFront"), QStringLiteral("Bring All to Front"), QString(), false);
    AddSeparator(m, QStringLiteral("WindowDivider5"));
    AddItem(m, QStringLiteral("WindowArray"), QString(), QString(), false);
}

void MainMenubar::BuildHelpMenu()
{
    // About and Check for Updates sit in the application menu on the other system;
    // here there is none, so they stay where they are made: in the Help menu.
    QMenu* m = AddMenu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"), true);
    AddItem(m, QStringLiteral("HelpHelp"), QStringLiteral("^0 Help"), QStringLiteral("Cmd+?"), false);
    AddItem(m, QStringLiteral("HelpReportaBug"), QStringLiteral("Contact Support..."), QString(), false);
    AddSeparator(m, QStringLiteral("UntitledSeparator4"));
    AddItem(m, QStringLiteral("HelpReleaseNotes"), QStringLiteral("Version History"), QString(), false);
    AddSeparator(m, QStringLiteral("OfficialHelpDivider"));
    AddItem(m, QStringLiteral("HelpAbout"), QStringLiteral("About ^0"), QString(), false);
    AddSeparator(m, QStringLiteral("HelpDivider2"));
    AddItem(m, QStringLiteral("HelpCheckForUpdates"), QStringLiteral("Check for Updates"), QString(), false);
    AddSeparator(m, QStringLiteral("OfficialEndHelpDivider"));
}
