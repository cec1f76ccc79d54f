#pragma once
#include <string>

// Where the port keeps per-user files that live as long as the session: the single-instance lock
// and the emulated Bluetooth adapter's sockets and service registry. $XDG_RUNTIME_DIR is private
// to the user; /tmp, the fallback, is shared by everyone, so names made there carry the user id
// and whatever is found there is checked before it is trusted.

// $XDG_RUNTIME_DIR when it is an absolute path, else /tmp.
std::string tscRuntimeFolder();
// name as it is made in the runtime folder: in /tmp the user id is appended ("name-1000").
std::string tscRuntimeName(const std::string& name);
// Makes the folder (mode 0700) when it is missing, then checks that it is a folder (not a link)
// owned by this user that nobody else may enter. False, with the reason in why, otherwise.
bool tscPrivateFolder(const std::string& path, std::string* why);
