#pragma once

// POSIX: Qt finds the user's folders (the settings file, the desktop, where the dialogs open) through
// HOME. A program started without it, by a service or under `env -i`, would take "/" for the home
// folder and offer "//Desktop/" as the output folder. Sets HOME, when it is unset or empty, to the
// home folder the password database gives this user, as a login would have; call it before Qt
// starts. Leaves HOME as it is when the database has no home either.
//
// Windows: Qt asks the shell for the user's folders (the profile, FOLDERID_Desktop), whatever the
// environment holds; but the temporary folder comes from TMP, else TEMP, else USERPROFILE, else the
// Windows folder every user shares. Sets USERPROFILE, when it is unset or empty, to the shell's
// FOLDERID_Profile, as a logon would have, so that a program started with an empty environment still
// stages its files in a folder of this user's.
void setHomeWhenUnset();
