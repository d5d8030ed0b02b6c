# Sourced by the scripts that drive a real window. Asks again and again until the command succeeds,
# for at most the given seconds: a state is polled, never guessed from a pause. Calls the sourcing
# script's fail() when the time is up.
wait_until() { # seconds, what is awaited, command...
    local deadline=$((SECONDS + $1)) what="$2"
    shift 2
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "$what did not happen in time"
        sleep 0.05
    done
}
