// The single-instance lock between processes: a second holder is refused,
// and a holder that crashed does not block the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/SingleInstance.h"

namespace {
std::string UniqueLockName(const char* what) { return std::string("sulo-test-") + what + "-" + std::to_string(getpid()); }
}  // namespace

TEST(SingleInstance, OneHolderAtATime) {
  const std::string name = UniqueLockName("one");
  {
    TSingleInstanceLock first(name);
    EXPECT_TRUE(first.Acquired());
    TSingleInstanceLock second(name);
    EXPECT_FALSE(second.Acquired());
    TSingleInstanceLock unrelated(name + "-other");
    EXPECT_TRUE(unrelated.Acquired());
  }
  TSingleInstanceLock again(name);
  EXPECT_TRUE(again.Acquired());
}

TEST(SingleInstance, ACrashedHolderDoesNotBlockTheNextStart) {
  const std::string name = UniqueLockName("crash");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TSingleInstanceLock held(name);
    const char ok = held.Acquired() ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    pause();  // killed while holding the lock
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, '1');
  EXPECT_FALSE(TSingleInstanceLock(name).Acquired());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(TSingleInstanceLock(name).Acquired());
}
