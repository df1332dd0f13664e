#pragma once
// The commands the browser's key table dispatches to. Each family lives in a file of
// its own; a letter tells the member where one operation serves several keys.

#include "commands/program_state.h"

void HelpCommand();                                         // help.cpp
void DirectoryCommand(char letter);                         // directory.cpp: 'C' 'M' 'R'
void AttributeCommand(const NameText& name);                // attributes.cpp
void FileLockCommand(const NameText& name, char letter);    // locking.cpp: 'E' 'D'
void CopyCommand(const NameText& name);                     // copy.cpp
void ConfigCommand(bool& displayChanged);                   // config.cpp
void PrintCommand(char letter, const NameText& name);       // print.cpp: 'P' 'L'
void ViewCommand(const NameText& name);                     // viewer.cpp
void ShellCommand();                                        // shell.cpp
void ExecuteCommand(const NameText& name);                  // shell.cpp
// How Path was started: by its key, or by the notice of a scan that found nothing,
// where Esc at the drive prompt offers the way out of the program.
enum class PathStart { Key, NoFileNotice };
void PathCommand(PathStart start);                          // path.cpp
void DeleteRenameWipeCommand(char letter, const NameText& name);  // delete_rename_wipe.cpp: 'D' 'N' 'W'
// The exit question; returns only when the user does not confirm.
void ConfirmExit();                                         // confirm_exit.cpp
