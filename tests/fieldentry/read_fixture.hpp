#pragma once
// What the field-entry tests share: a fresh run-time on an in-memory terminal with scripted keys, fields
// over private variables, and blocks that record what the read did.

#include "extension/extend.hpp"
#include "extension/mouse_driver.hpp"
#include "extension/mouse_services.hpp"
#include "fieldentry/field_entry.hpp"
#include "memory_console.hpp"
#include "memory_terminal.hpp"
#include "runtime/console.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/runtime_reset.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarviko::testing {

inline Value block(std::function<Value(std::span<const Value>)> f) { return Value::block(std::move(f)); }

// A when or valid block that notes the field's name and exit state each time it runs, and answers
// `allow` (or what `answer` gives, when there is one).
inline Value recorder(std::vector<std::string>& log, bool allow = true, std::function<bool()> answer = {}) {
    return block([&log, allow, answer](std::span<const Value> args) {
        const auto field = args.empty() ? nullptr : args[0].as<Get>();
        log.push_back((field ? field->Name() : std::string("?")) + ":" +
                      std::to_string(field ? field->ExitState() : -1));
        return Value::logical(answer ? answer() : allow);
    });
}

// Fails the whole test program when the scope it guards has not ended in time: a read that loops
// without reading a key would otherwise hang the suite, and a loop cannot be stopped from outside.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(30))
        : m_thread([this, what = std::move(what), limit] {
              std::unique_lock lock(m_mutex);
              if (m_done_signal.wait_for(lock, limit, [this] { return m_done; })) return;
              std::fprintf(stderr, "FAILED: %s did not end within %llds\n", what.c_str(),
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_done_signal.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done_signal;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the members it uses are made
};

class ReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        term = fresh_memory_console();
        mouse_off();
    }
    void TearDown() override { mouse_off(); }

    // The mouse module's flags back to 0, the way the module allows: a reset that finds no driver.
    static void mouse_off() {
        install_mouse_driver(nullptr);
        call_extension(MOUSEINIT);
    }

    // A field over the private variable `name`, made at (row, col).
    static Value field(const std::string& name, Value initial, int row, int col = 10,
                       const char* picture = "", Value valid = {}, Value when = {}) {
        declare_private(name, std::move(initial));
        SETPOS(row, col);
        return internal::GET(Value(), name, Value(picture), valid, when);
    }
    static Value var(const std::string& name) {
        const Value* v = find_variable(name);
        return v ? *v : Value();
    }
    static std::shared_ptr<Get> get(const Value& field) { return field.as<Get>(); }
    static Value list(std::initializer_list<Value> fields) { return Value::array(Array(fields)); }

    // Runs a read; nothing when it was still waiting for a key when the script ran out.
    static std::optional<Value> read(const Value& fields, std::optional<Value> position = std::nullopt) {
        try {
            return READMODAL(fields, std::move(position));
        } catch (const ProgramEnd&) {
            return std::nullopt;
        }
    }

    void keys(std::initializer_list<int> codes) { term->push_keys(codes); }
    void text(std::string_view codes) { term->push_text(codes); }
    // The screen as the terminal shows it now.
    std::string row(int r) {
        console().present();
        return term->row_text(r);
    }

    MemoryTerminal* term = nullptr;
};

} // namespace zarviko::testing
