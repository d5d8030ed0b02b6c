/*
 * Tracks the window's busy state and emits changed only on a real transition. During restores Idle
 * when it is destroyed.
 */
#include "shell/WindowActivity.h"

WindowActivity::During::During(WindowActivity& activity, State state) : m_activity(activity) {
    m_activity.set(state);
}

WindowActivity::During::~During() {
    m_activity.set(State::Idle);
}

void WindowActivity::set(State state) {
    if (m_state == state)
        return;
    m_state = state;
    emit changed(state);
}
