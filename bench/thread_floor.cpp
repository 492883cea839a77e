// The floor of any runner that gives each test a thread: create, name and join one thread per
// test and hand each result back to the main thread through a queue, with at most WIDTH threads
// at once. Each thread does what a generated test does: compare two short strings, or sleep
// SLEEP_MS milliseconds when that is given.
//
//     bench_thread_floor COUNT WIDTH [SLEEP_MS]
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::size_t> finished;  // indices in completion order
    std::size_t taken = 0;
};

struct Job {
    Queue* queue;
    std::size_t index;
    std::string name;
    std::chrono::milliseconds nap{0};
    bool passed = false;
};

extern "C" void* run_job(void* raw) {
    Job& job = *static_cast<Job*>(raw);
    pthread_setname_np(pthread_self(), job.name.c_str());
    if (job.nap.count() > 0) std::this_thread::sleep_for(job.nap);
    const std::string left = "value " + std::to_string(job.index);
    const std::string right = "value " + std::to_string(job.index);
    job.passed = left == right;
    {
        std::lock_guard<std::mutex> lock(job.queue->mutex);
        job.queue->finished.push_back(job.index);
    }
    job.queue->posted.notify_one();
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
    const std::size_t width = argc > 2 ? std::max<std::size_t>(1, std::strtoull(argv[2], nullptr, 10)) : 1;
    const std::chrono::milliseconds nap(argc > 3 ? std::strtoll(argv[3], nullptr, 10) : 0);
    Queue queue;
    queue.finished.reserve(count);
    std::vector<Job> jobs(count);
    std::vector<pthread_t> threads(count);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{2} << 20);  // the runner's default stack

    std::size_t next = 0;
    std::size_t running = 0;
    std::size_t passed = 0;
    while (next < count || running > 0) {
        while (running < width && next < count) {
            Job& job = jobs[next];
            job.queue = &queue;
            job.index = next;
            job.nap = nap;
            job.name = "case_" + std::to_string(next);
            if (pthread_create(&threads[next], &attr, run_job, &job) != 0) {
                std::fprintf(stderr, "cannot create a thread\n");
                return 1;
            }
            ++next;
            ++running;
        }
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            queue.posted.wait(lock, [&] { return queue.taken < queue.finished.size(); });
            index = queue.finished[queue.taken++];
        }
        pthread_join(threads[index], nullptr);
        if (jobs[index].passed) ++passed;
        --running;
    }
    pthread_attr_destroy(&attr);
    std::printf("%zu passed\n", passed);
    return passed == count ? 0 : 1;
}
