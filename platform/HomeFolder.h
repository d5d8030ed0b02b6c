#pragma once

// Qt finds the user's folders (the settings file, the desktop, where the dialogs open) through
// HOME. A program started without it, by a service or under `env -i`, would take "/" for the home
// folder and offer "//Desktop/" as the output folder. Sets HOME, when it is unset or empty, to the
// home folder the password database gives this user, as a login would have; call it before Qt
// starts. Leaves HOME as it is when the database has no home either.
void setHomeWhenUnset();
