#pragma once
// The end of the process, owned once.
//
// Every thread of ours is started here (startThread): the dispatch queues',
// the network queues', the upload threads, a mail send's look-up of its
// server and the watch on its deadline; none once the end has begun.
// Each comes with a way to ask it to return soon (ending its run loop,
// dropping what it has queued). Work that waits on the outside world (a
// transfer, a mail send) holds a Hook while it runs: a way to end that work
// at once from another thread.
//
// main() ends with `return kit::ProgramEnd::finish(status);`, after its
// settings and files are written. The end then begins: every thread is told
// to stop (a queue drops what waits), every hook is called (the work under
// way ends), and every thread is waited for, at most a bound of real time in
// all. Waits of the program's own on the way to finish() (a post under way
// given a short while to end, its thread waited for) take their share of
// the same bound: beginCountdown() fixes its deadline where the end begins,
// each of those waits takes at most what is left of it (secondsLeft()), and
// finish() waits until the deadline. The last quarter of the bound is kept
// for finish(): a thread it tells to stop then ends within the bound even
// when the waits before took all they could. When every thread has ended,
// main returns and the process ends as usual, the libraries' exit clean-up
// running with no thread of ours left. A thread still busy after the bound
// (held in a library call that does not end) must not find the libraries
// torn down under it: the process then ends at once with the status, its
// standard streams flushed, without the exit clean-up (and so without a
// crash for the crash handler to report), and says so in one line on stderr.
//
// Any thread, except as noted.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class ProgramEnd {
public:
    // The longest the end waits for the threads (real seconds).
    static constexpr double kThreadLimitSeconds = 2.0;

    // A stop function registered for as long as the hook lives. Dropping the
    // hook waits for a call of its function under way on another thread.
    class Hook {
    public:
        Hook() = default;
        ~Hook();
        Hook(Hook&& other) noexcept;
        Hook& operator=(Hook&& other) noexcept;
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        friend class ProgramEnd;
        explicit Hook(unsigned long long id) : id_(id) {}
        unsigned long long id_ = 0;
    };

    // `stop` is called once when the end begins; at once, on the calling
    // thread, when it has begun already. It must be quick: it ends the work
    // (shuts its connections down), it does not wait for it, and it does not
    // call back into ProgramEnd.
    [[nodiscard]] static Hook onEnd(std::function<void()> stop);

    // A thread of ours, as its starter sees it.
    class Thread {
    public:
        // Waits at most `limitSeconds` of real time for the body to return;
        // answers whether it has. Not from the thread itself.
        bool waitUntilEnded(double limitSeconds) const;
        // Its owner's end: waits as waitUntilEnded() does, then joins the
        // thread once its body has returned (the end then has nothing left
        // to wait for of it; once the end has begun, the end joins it).
        // Answers whether the body has returned. Not from the thread itself.
        bool join(double limitSeconds) const;

        struct Record;
        explicit Thread(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    private:
        std::shared_ptr<Record> record_;
    };

    // Runs `body` on a new thread (`name` names it in the end's report), or
    // refuses to once the end has begun: one step, under the lock that the
    // end begins under, so a thread is either started and listed before the
    // end begins (the end then stops it and waits for it) or never started
    // (none is answered, and `body` and `stop` are dropped unrun). No caller
    // asks hasBegun() first: the end may begin between the question and the
    // start. `stop`, when given, asks the body to return soon: it is called
    // when the end begins while the body runs, with the same rules as a
    // hook's. The thread is joined by its owner (Thread::join), by the end,
    // or earlier by a later startThread once its body has returned. Throws std::system_error when
    // the system cannot start a thread.
    [[nodiscard]] static std::optional<Thread> startThread(std::string name, std::function<void()> body,
                                                           std::function<void()> stop = {});

    // Whether the end has begun: for a report, never to decide on starting
    // a thread (startThread() decides that itself).
    static bool hasBegun();

    // Fixes the end's one deadline `limitSeconds` of real time from now; a
    // later call keeps the deadline fixed first. endThreads() and finish()
    // fix it themselves when nobody has.
    static void beginCountdown(double limitSeconds = kThreadLimitSeconds);
    // The real seconds a wait on the way to the end may still take: until
    // the end's deadline less the quarter of the bound kept for finish() (0
    // once that has passed); `otherwise` while no countdown has begun.
    static double secondsLeft(double otherwise);

    // Begins the end (stop functions, then hooks, called) and waits, until
    // the end's deadline (`limitSeconds` from now when no countdown has
    // begun), for every thread to end, joining each; answers whether every
    // one has. The thread that ends the program (main), never one of ours.
    static bool endThreads(double limitSeconds);

    // main()'s last step: ends the threads by the end's deadline (as
    // endThreads()); answers `status` for main to return when all have
    // ended, and otherwise ends the process at once with `status` (see
    // above).
    static int finish(int status, double limitSeconds = kThreadLimitSeconds);
};

}  // namespace kit
