/*
 * Drives the byte, word and memory-copy routines through call_extension and checks what comes
 * back. The arithmetic routines run from tables of arguments and expected numbers, and the
 * rotations are also compared with the standard library. The handle-reading tests use either real
 * temporary files or a fake reader installed for one test. The byte last read outlives a call, so
 * each of those tests first makes a read that succeeds before it relies on that byte. The copy
 * tests work on one shared memory, which their fixture clears before and after each test.
 */
#include "extension/byte_primitives.hpp"

#include "extension/extend.hpp"
#include "extension/real_mode_memory.hpp"
#include "fake_handle_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zarviko {
namespace {

// Wraps each value as an argument passed by value. The type check does not stop the test, so a
// wrong type is reported and number() is still called on the result.
double call_number(ExtensionRoutine routine, std::initializer_list<Value> values) {
    Arguments args;
    for (const Value& v : values) args.emplace_back(v);
    const Value result = call_extension(routine, std::move(args));
    EXPECT_EQ(result.type(), 'N');
    return result.number();
}

struct Case {
    const char* name;
    ExtensionRoutine routine;
    std::vector<Value> args;
    double out;
};

// The arguments are copied out of the case, so moving them into the call leaves c.args intact for
// the failure message. Anything that is not a number, nil included, is shown through text(). The
// result is compared exactly, which suits the small whole numbers in the tables.
void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        Arguments args(c.args.begin(), c.args.end());
        const Value result = call_extension(c.routine, std::move(args));
        std::string shown;
        for (const auto& a : c.args)
            shown += (a.is_number() ? std::to_string(a.number()) : "'" + a.text() + "'") + " ";
        EXPECT_EQ(result.type(), 'N') << c.name << " " << shown;
        EXPECT_EQ(result.number(), c.out) << c.name << " " << shown;
    }
}

TEST(ByteLogic, WorksOnTheLowEightBitsOfEachArgument) {
    // Arguments are cut to a whole number and then to 8 bits: 0x1F0 becomes 0xF0, so ANDing it
    // with 0xFF gives 240, and 1.9 becomes 1, whose complement is 254. A text or a missing
    // argument counts as 0, which is why BYTENOT without arguments gives 255.
    expect_cases({
        {"BYTEAND", BYTEAND, {0x1F0, 0xFF}, 240},
        {"BYTEAND", BYTEAND, {-1, 15}, 15},
        {"BYTEAND", BYTEAND, {0xFFFF, 0xFFFF}, 255},
        {"BYTEAND", BYTEAND, {255, Value::text("255")}, 0},
        {"BYTEOR", BYTEOR, {256, 1}, 1},
        {"BYTEOR", BYTEOR, {1, 256}, 1},
        {"BYTEOR", BYTEOR, {0xF0, 0x0F}, 255},
        {"BYTEOR", BYTEOR, {-256, 0}, 0},
        {"BYTEOR", BYTEOR, {}, 0},
        {"BYTENOT", BYTENOT, {0}, 255},
        {"BYTENOT", BYTENOT, {256}, 255},
        {"BYTENOT", BYTENOT, {1.9}, 254},
        {"BYTENOT", BYTENOT, {255}, 0},
        {"BYTENOT", BYTENOT, {-1}, 0},
        {"BYTENOT", BYTENOT, {}, 255},
        {"BYTEXOR", BYTEXOR, {255, 15}, 240},
        {"BYTEXOR", BYTEXOR, {0x1AA, 0x255}, 0xFF},
        {"BYTEXOR", BYTEXOR, {-1, -1}, 0},
    });
}

TEST(ByteRotation, RotatesEightBitsByTheCountsLowThreeBits) {
    // The count is taken modulo 8, negative ones included: 9 acts as 1, 8 as 0, and -1 as 7, so
    // rotating 1 right by -1 gives 2, the same as one step left.
    expect_cases({
        {"BYTEROTR", BYTEROTR, {1, 1}, 128},
        {"BYTEROTR", BYTEROTR, {1, 9}, 128},
        {"BYTEROTR", BYTEROTR, {1, 8}, 1},
        {"BYTEROTR", BYTEROTR, {1, 0}, 1},
        {"BYTEROTR", BYTEROTR, {1, -1}, 2},
        {"BYTEROTR", BYTEROTR, {0x101, 1}, 128}, // the value's high bits never enter
        {"BYTEROTR", BYTEROTR, {0x81, Value::nil()}, 0x81},
        {"BYTEROTL", BYTEROTL, {128, 1}, 1},
        {"BYTEROTL", BYTEROTL, {0x81, 4}, 0x18},
        {"BYTEROTL", BYTEROTL, {1, 7}, 128},
        {"BYTEROTL", BYTEROTL, {1, -1}, 128},
        {"BYTEROTL", BYTEROTL, {0x81, 65537}, 0x03}, // 65537 reads as 1
    });
}

// The standard library's 8-bit rotation is the reference, for every byte and counts on both sides of 0.
TEST(ByteRotation, AgreesWithStdRotrAndRotl) {
    for (int value = 0; value < 256; ++value)
        for (int count = -20; count <= 20; ++count) {
            // std::rotr and std::rotl accept only unsigned types and rotate over the width of the
            // type, so the reference needs exactly 8 bits. A negative count turns them the other
            // way.
            const auto byte = static_cast<std::uint8_t>(value);
            ASSERT_EQ(call_number(BYTEROTR, {value, count}), std::rotr(byte, count))
                << value << " ror " << count;
            ASSERT_EQ(call_number(BYTEROTL, {value, count}), std::rotl(byte, count))
                << value << " rol " << count;
        }
}

TEST(WordAdd, AddsModulo65536AsASignedNumber) {
    // Each argument is cut to a whole number before the addition: 1.9 and 1.9 give 1 + 1 = 2, not
    // 3. The sum then wraps into the signed range, so 32767 + 1 = 32768 comes back as -32768.
    expect_cases({
        {"WORDADD", WORDADD, {32767, 1}, -32768},
        {"WORDADD", WORDADD, {-1, 1}, 0},
        {"WORDADD", WORDADD, {200, 100}, 300},
        {"WORDADD", WORDADD, {-32768, -1}, 32767},
        {"WORDADD", WORDADD, {65535, 1}, 0},
        {"WORDADD", WORDADD, {1.9, 1.9}, 2},
        {"WORDADD", WORDADD, {Value::nil(), 5}, 5},
        {"WORDADD", WORDADD, {}, 0},
    });
}

// Installs a fake reader for the length of a test.
class FakeReaderScope {
public:
    FakeReaderScope() : m_previous(install_handle_reader(&fake)) {}
    ~FakeReaderScope() { install_handle_reader(m_previous); }
    // Declared before m_previous, so it is already constructed when the constructor installs it.
    // The destructor puts the previous reader back before this member is destroyed, so the
    // installed pointer does not dangle.
    FakeHandleReader fake;

private:
    HandleReader* m_previous;
};

// A real temporary file with these bytes, open for reading at position 0.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes, int flags = O_RDONLY) {
        // mkstemp writes the chosen name over the X characters, so this must be a writable array
        // and not a string literal.
        char name[] = "/tmp/zarviko-bytereadXXXXXX";
        const int writer = ::mkstemp(name);
        EXPECT_GE(writer, 0);
        m_name = name;
        EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(writer);
        // A second open by name gives a descriptor at position 0 with the flags the test asked
        // for; the one from mkstemp stands after the written bytes.
        m_fd = ::open(name, flags);
        EXPECT_GE(m_fd, 0);
    }
    ~TempFile() {
        ::close(m_fd);
        ::unlink(m_name.c_str());
    }
    int fd() const { return m_fd; }
    // Seeking by 0 from the current position reports the offset without moving it.
    off_t position() const { return ::lseek(m_fd, 0, SEEK_CUR); }

private:
    std::string m_name;
    int m_fd = -1;
};

double byteread(int handle) { return call_number(BYTEREAD, {handle}); }

TEST(ByteRead, ReadsConsecutiveBytesAndRepeatsTheLastAtEndOfFile) {
    const TempFile file({65, 66, 67});
    const struct {
        double byte;
        off_t position;
    } expected[] = {{65, 1}, {66, 2}, {67, 3}, {67, 3}};
    // Three reads move the position from 0 to 3. The fourth meets the end of the file, so it gives
    // 67 again and the position stays at 3.
    for (const auto& e : expected) {
        EXPECT_EQ(byteread(file.fd()), e.byte);
        EXPECT_EQ(file.position(), e.position);
    }
}

TEST(ByteRead, AnInvalidHandleGivesTheByteLastReadThroughAnyHandle) {
    const TempFile file({200, 13});
    ASSERT_EQ(byteread(file.fd()), 200);

    const TempFile write_only({99}, O_WRONLY); // open, but not for reading
    // A number that was valid a moment ago. The write-only file is opened before this, so it
    // cannot be given the freed number and make the handle valid again.
    const int closed = ::dup(file.fd());
    ::close(closed);
    const int invalid[] = {-1, 30000, closed, write_only.fd()};
    for (const int handle : invalid) EXPECT_EQ(byteread(handle), 200) << "handle " << handle;

    // 13 is the second byte of the file, so the four failed reads in between did not move its
    // position. It then becomes the byte that the next invalid handle gives.
    EXPECT_EQ(byteread(file.fd()), 13);
    EXPECT_EQ(byteread(-1), 13);
}

TEST(ByteRead, ReadsTheHandleThroughAReference) {
    const TempFile file({7, 8});
    Value handle(file.fd());
    EXPECT_EQ(call_extension(BYTEREAD, {Argument::by_reference(handle)}).number(), 7);
    EXPECT_EQ(file.position(), 1);
}

TEST(ByteRead, AFailedReadLeavesTheBufferAndThePosition) {
    FakeReaderScope scope;
    scope.fake.open(5, {0x11, 0x22});
    EXPECT_EQ(byteread(5), 0x11);
    // Only one read fails: the call after it gives 0x11 again with the position still 1, and the
    // following one goes on to 0x22.
    scope.fake.fail_next_read(EIO);
    EXPECT_EQ(byteread(5), 0x11);
    EXPECT_EQ(scope.fake.position(5), 1u);
    EXPECT_EQ(byteread(5), 0x22);
    EXPECT_EQ(byteread(6), 0x22); // not open in the fake: EBADF
    // Failed reads are counted too: four calls, four reads, with no retry after the error.
    EXPECT_EQ(scope.fake.reads(), 4);
}

TEST(ByteRead, WithoutAnArgumentReadsHandleZero) {
    // The fake stands in for handle 0, which would otherwise be the standard input of the test
    // process.
    FakeReaderScope scope;
    scope.fake.open(0, {42});
    EXPECT_EQ(call_number(BYTEREAD, {}), 42);
    EXPECT_EQ(scope.fake.position(0), 1u);
    scope.fake.open(0, {43});
    EXPECT_EQ(call_number(BYTEREAD, {Value::text("3")}), 43); // a text reads as 0 too
}

class FarCopy : public ::testing::Test {
protected:
    void SetUp() override { memory.clear(); }
    void TearDown() override { memory.clear(); }

    // The offset is a 16-bit parameter, so its increment wraps from 0xFFFF to 0 and the bytes go
    // on at the start of the same segment. read() steps in the same way.
    void fill(std::uint16_t segment, std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
        for (const auto b : bytes) memory.poke(segment, offset++, b);
    }
    std::vector<std::uint8_t> read(std::uint16_t segment, std::uint16_t offset, std::size_t count) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(memory.peek(segment, offset++));
        return out;
    }
    static Value copy(Value source_segment, Value source_offset, Value destination_segment,
                      Value destination_offset, Value count) {
        return call_extension(FARCOPY,
                              {Argument(source_segment), Argument(source_offset),
                               Argument(destination_segment), Argument(destination_offset), Argument(count)});
    }

    // A reference to the memory that FARCOPY itself works on, so bytes placed here are what the
    // routine sees.
    RealModeMemory& memory = real_mode_memory();
};

using Bytes = std::vector<std::uint8_t>;

TEST_F(FarCopy, ACountOfZeroCopiesNothingAndGivesNil) {
    fill(0x2000, 0, {1, 2, 3});
    EXPECT_TRUE(copy(0x2000, 0, 0x2000, 1, 0).is_nil());
    EXPECT_EQ(read(0x2000, 0, 4), (Bytes{1, 2, 3, 0}));
    EXPECT_TRUE(copy(0x2000, 0, 0x3000, 0, 3).is_nil());
    // The fourth byte is still 0 from the clearing in SetUp, so nothing was written past the
    // count.
    EXPECT_EQ(read(0x3000, 0, 4), (Bytes{1, 2, 3, 0}));
}

TEST_F(FarCopy, CopiesUpwardsWithoutOverlapHandling) {
    fill(0x1234, 0, {1, 2, 3, 4, 5});
    // Each byte written is the next one read, so the first value spreads over the whole range.
    // Copying downwards, as in the next case, reads each byte before it is overwritten.
    copy(0x1234, 0, 0x1234, 1, 4);
    EXPECT_EQ(read(0x1234, 0, 5), (Bytes{1, 1, 1, 1, 1}));

    fill(0x1234, 0, {1, 2, 3, 4, 5});
    copy(0x1234, 1, 0x1234, 0, 4);
    EXPECT_EQ(read(0x1234, 0, 5), (Bytes{2, 3, 4, 5, 5}));

    // Overlap through another segment naming the same memory: 0x1235:0000 is 0x1234:0010.
    fill(0x1234, 0x10, {9, 8, 7});
    // 0x1235:0001 is linear 0x12351, one byte above the source at 0x12350, so the 9 spreads just
    // as it does within one segment.
    copy(0x1234, 0x10, 0x1235, 1, 2);
    EXPECT_EQ(read(0x1234, 0x10, 3), (Bytes{9, 9, 9}));
}

TEST_F(FarCopy, OffsetsWrapWithinTheirSegment) {
    fill(0x1000, 0xFFFE, {0xA1, 0xA2});
    fill(0x1000, 0x0000, {0xA3, 0xA4});
    memory.poke(0x2000, 0x0000, 0xEE); // 0x1000:0x10000 would land here, were the offset not to wrap
    // The source offsets run FFFE, FFFF, 0, 1 and the destination offsets FFFF, 0, 1, 2. Without
    // the wrap the third byte would be the 0xEE marker instead of 0xA3.
    copy(0x1000, 0xFFFE, 0x3000, 0xFFFF, 4);
    EXPECT_EQ(memory.peek(0x3000, 0xFFFF), 0xA1);
    EXPECT_EQ(read(0x3000, 0, 3), (Bytes{0xA2, 0xA3, 0xA4}));
    EXPECT_EQ(memory.peek(0x4000, 0x0000), 0); // the destination wrapped too
}

TEST_F(FarCopy, ReadsItsArgumentsAsUnsigned16Bits) {
    // The top of the address space, 0xFFFF:0xFFFF = 0x10FFEF, named with negative numbers.
    memory.poke(0xFFFF, 0xFFFF, 0x5A);
    copy(-1, -1, 0, 0, 1);
    EXPECT_EQ(memory.peek(0, 0), 0x5A);
    copy(0, 0, 65535, 0xFFFE, 1);
    EXPECT_EQ(memory.peek(0xFFFF, 0xFFFE), 0x5A);

    // A count of -1 is 65535 bytes: all of a segment but its last byte.
    for (unsigned i = 0; i < 0x10000; ++i)
        memory.poke(0x5000, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i * 7 + 1));
    copy(0x5000, 0, 0x7000, 0, -1);
    for (unsigned i = 0; i < 0xFFFF; ++i)
        ASSERT_EQ(memory.peek(0x7000, static_cast<std::uint16_t>(i)), static_cast<std::uint8_t>(i * 7 + 1))
            << i;
    // The source byte at this offset is 250, so a 0 here shows that it was not copied.
    EXPECT_EQ(memory.peek(0x7000, 0xFFFF), 0);
}

TEST(RealModeMemory, SegmentAndOffsetNameLinearAddresses) {
    EXPECT_EQ(RealModeMemory::linear(0xFFFF, 0xFFFF), 0x10FFEFu);
    // One more than the highest address, 0xFFFF0 + 0xFFFF = 0x10FFEF.
    EXPECT_EQ(RealModeMemory::size, 0x10FFF0u);
    RealModeMemory memory;
    memory.poke(0xB800, 0x0010, 0x41);
    // 0xB800:0010, 0xB801:0000 and 0xB000:8010 are all linear 0xB8010, so one poke is visible
    // through each name.
    EXPECT_EQ(memory.peek(0xB801, 0x0000), 0x41);
    EXPECT_EQ(memory.peek(0xB000, 0x8010), 0x41);
}

} // namespace
} // namespace zarviko
