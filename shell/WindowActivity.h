#pragma once

#include <QObject>

// What the window is busy with, in one place: nothing, a folder scan that adds rows, or a
// conversion run. The window owns it; every handler that edits the list or starts a run asks it
// first, and the window's pointer shows it (the hourglass while it is not idle).
//
// A scan and a run exclude each other and everything else: during either the list takes no edit,
// and Start does nothing during a scan (Escape ends the scan, keeping what it found). During a run
// the run's own button stops it.
class WindowActivity : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Scanning, Converting };

    State state() const { return m_state; }
    bool canEdit() const { return m_state == State::Idle; }
    bool canStart() const { return m_state == State::Idle; }
    bool isConverting() const { return m_state == State::Converting; }

    // Holds the state for its own lifetime, from idle back to idle.
    class During {
    public:
        During(WindowActivity& activity, State state);
        ~During();
        During(const During&) = delete;
        During& operator=(const During&) = delete;

    private:
        WindowActivity& m_activity;
    };

signals:
    void changed(WindowActivity::State state);

private:
    void set(State state);

    State m_state = State::Idle;
};
