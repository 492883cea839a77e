// The floors of any runner that gives each test a thread of its own, named after the test, with at
// most WIDTH threads at once. Each thread does what a generated test does: compare two short
// strings, or sleep SLEEP_MS milliseconds when that is given.
//
//     bench_thread_floor MODE COUNT WIDTH [SLEEP_MS]
//
//   bare   create, name and join one thread per test, the oldest first; print nothing
//   print  the same, writing the bytes of the runner's pretty report with the same flushes:
//          one write per whole line when WIDTH > 1; when WIDTH is 1 the label before the test
//          starts and the result after it ends
//   queue  each thread hands its result back through a queue, which the main thread waits on
//          before it joins that thread; print nothing
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

enum class Mode { Bare, Print, Queue };

struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::size_t> finished;  // indices in completion order
    std::size_t taken = 0;
};

struct Job {
    Queue* queue = nullptr;  // only in queue mode
    std::size_t index = 0;
    std::string name;
    std::chrono::milliseconds nap{0};
    bool passed = false;
};

extern "C" void* run_job(void* raw) {
    Job& job = *static_cast<Job*>(raw);
    pthread_setname_np(pthread_self(), job.name.substr(0, 15).c_str());
    if (job.nap.count() > 0) std::this_thread::sleep_for(job.nap);
    const std::string left = "value " + std::to_string(job.index);
    const std::string right = "value " + std::to_string(job.index);
    job.passed = left == right;
    if (job.queue != nullptr) {
        {
            std::lock_guard<std::mutex> lock(job.queue->mutex);
            job.queue->finished.push_back(job.index);
        }
        job.queue->posted.notify_one();
    }
    return nullptr;
}

// One write(2) per call, as a flushed piece of the report.
void put(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n <= 0) std::exit(1);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string label(const Job& job) { return "test " + job.name + " ... "; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_thread_floor bare|print|queue COUNT WIDTH [SLEEP_MS]\n");
        return 2;
    }
    const std::string_view mode_name = argv[1];
    const Mode mode = mode_name == "print" ? Mode::Print : mode_name == "queue" ? Mode::Queue : Mode::Bare;
    const std::size_t count = std::strtoull(argv[2], nullptr, 10);
    const std::size_t width = std::max<std::size_t>(1, std::strtoull(argv[3], nullptr, 10));
    const std::chrono::milliseconds nap(argc > 4 ? std::strtoll(argv[4], nullptr, 10) : 0);
    const auto start = std::chrono::steady_clock::now();
    Queue queue;
    queue.finished.reserve(count);
    std::vector<Job> jobs(count);
    std::vector<pthread_t> threads(count);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{2} << 20);  // the runner's default stack

    const bool print = mode == Mode::Print;
    if (print) put("\nrunning " + std::to_string(count) + (count == 1 ? " test\n" : " tests\n"));
    std::size_t next = 0;
    std::size_t oldest = 0;  // bare and print modes join in start order
    std::size_t running = 0;
    std::size_t passed = 0;
    while (next < count || running > 0) {
        while (running < width && next < count) {
            Job& job = jobs[next];
            job.queue = mode == Mode::Queue ? &queue : nullptr;
            job.index = next;
            job.nap = nap;
            char name[32];
            std::snprintf(name, sizeof name, "case_%05zu", next);  // as the generated tests
            job.name = name;
            if (print && width == 1) put(label(job));
            if (pthread_create(&threads[next], &attr, run_job, &job) != 0) {
                std::fprintf(stderr, "cannot create a thread\n");
                return 1;
            }
            ++next;
            ++running;
        }
        std::size_t index = oldest;
        if (mode == Mode::Queue) {
            std::unique_lock<std::mutex> lock(queue.mutex);
            queue.posted.wait(lock, [&] { return queue.taken < queue.finished.size(); });
            index = queue.finished[queue.taken++];
        } else {
            ++oldest;
        }
        pthread_join(threads[index], nullptr);
        if (jobs[index].passed) ++passed;
        --running;
        if (print) {
            const std::string_view word = jobs[index].passed ? "ok\n" : "FAILED\n";
            put(width == 1 ? std::string(word) : label(jobs[index]) + std::string(word));
        }
    }
    pthread_attr_destroy(&attr);
    if (print) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char time[32];
        std::snprintf(time, sizeof time, "%.2fs", seconds);
        put("\ntest result: ok. " + std::to_string(passed) + " passed; " +
            std::to_string(count - passed) + " failed; 0 ignored; 0 measured; 0 filtered out; finished in " +
            time + "\n\n");
    } else {
        std::printf("%zu passed\n", passed);
    }
    return passed == count ? 0 : 1;
}
