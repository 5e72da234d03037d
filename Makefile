# Thin wrapper over CMake + Ninja.
#   make                 build build/zarviko
#   make run FILE=x.bin  build and open x.bin
#   make test            build and run every test, then again under ASan+UBSan
#   make test SANITIZE=1 only the sanitizer build's tests
#   make bench           build and run the benchmarks
#   make fuzz            build the libFuzzer targets (build-fuzz/) and run each for FUZZ_SECONDS
PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ncurses-base libncurses-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libvterm-dev
BUILD ?= build
JOBS ?= $(shell nproc)
CXX_COMPILER ?= g++
FUZZ_SECONDS ?= 10
FUZZ_TARGETS := key_decoder_fuzz conversion_fuzz get_field_fuzz editor_fuzz

.PHONY: all deps configure run test test-plain test-sanitize fuzz bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Installs what is missing when run as root; otherwise says what to run.
deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y --no-install-recommends$$missing"; exit 1; \
	  fi; \
	fi

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DZARVIKO_BENCH=ON -DZARVIKO_WERROR=ON

run: configure
	@[ -n "$(FILE)" ] || { echo "usage: make run FILE=path/to/file"; exit 1; }
	@cmake --build $(BUILD) -j $(JOBS) --target zarviko
	$(BUILD)/zarviko "$(FILE)"

ifeq ($(SANITIZE),1)
test: test-sanitize
else
# The fuzzers run between the two test runs, briefly, so that the sanitizer build's ctest report comes last.
test: test-plain
	$(MAKE) fuzz
	$(MAKE) test-sanitize
endif

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 120

test-sanitize: deps
	@[ -f build-sanitize/build.ninja ] || cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DZARVIKO_SANITIZE=ON -DZARVIKO_WERROR=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) --timeout 300

# Each target starts from its seeds in tests/fuzz/corpus/<target> and keeps what it finds in
# build-fuzz/corpus/<target>; a crash leaves its input in build-fuzz/artifacts/ and fails the run.
fuzz: deps
	@[ -f build-fuzz/build.ninja ] || cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DZARVIKO_SANITIZE=ON -DZARVIKO_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target zarviko_fuzz
	@mkdir -p build-fuzz/artifacts
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; \
	  build-fuzz/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/artifacts/$$t- build-fuzz/corpus/$$t tests/fuzz/corpus/$$t \
	    >build-fuzz/$$t.log 2>&1 || { tail -n 60 build-fuzz/$$t.log; echo "fuzz: $$t failed (build-fuzz/$$t.log)"; exit 1; }; \
	  echo "fuzz: $$t: $$(grep -a '^Done' build-fuzz/$$t.log | tail -n 1 | cut -d' ' -f2) runs in $(FUZZ_SECONDS) s, \
	$$(grep -a 'average_exec_per_sec' build-fuzz/$$t.log | awk '{print $$2}')/s, no crash"; \
	done

# The peers run beside ZARVIKO and strace counts the system calls: installed when missing and root.
bench: all
	@missing=""; for p in hexedit hexcurse strace; do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "the benchmark's peers are missing; run: sudo apt-get install -y --no-install-recommends$$missing"; exit 1; \
	  fi; \
	fi
	$(BUILD)/bench/zarviko_bench
	$(BUILD)/bench/zarviko_peer_bench $(BUILD)/zarviko

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
