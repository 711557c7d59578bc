// A child program started through MemSpawnvp/MemSpawnlp sees every byte
// written to our open files, also those still held in the platform's
// buffers (the file stays open and is never committed here).
#include <string>

#include "host_scratch.h"
#include "platform/api.h"
#include "util/file.h"
#include "util/memapi.h"

namespace {

class SpawnFlush : public HostScratch {};

TEST_F(SpawnFlush, ChildSeesBufferedWrites) {
    std::string host = Host("OUT.TXT");
    int16_t fd = FileCreate(Dos("OUT.TXT").c_str());
    ASSERT_NE(fd, -1);
    ASSERT_EQ(FileWrite(fd, "hello", 5), 5u);
    std::string check = "test \"$(cat '" + host + "')\" = hello";
    EXPECT_EQ(MemSpawnlp(P_WAIT, "sh", "sh", "-c", check.c_str(), nullptr), 0);
    ASSERT_EQ(FileWrite(fd, " again", 6), 6u);
    std::string again = "test \"$(cat '" + host + "')\" = 'hello again'";
    char sh[] = "sh", c[] = "-c";
    char *argv[] = {sh, c, again.data(), nullptr};
    EXPECT_EQ(MemSpawnvp(P_WAIT, "sh", argv), 0);
    EXPECT_EQ(FileClose(fd), 0);
}

} // namespace
