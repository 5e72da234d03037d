# Thin wrapper over CMake + Ninja.
#   make                 build build/zarviko
#   make run FILE=x.bin  build and open x.bin
#   make test            build and run every test, then again under ASan+UBSan
#   make test SANITIZE=1 only the sanitizer build's tests
#   make bench           build and run the benchmarks
#   make fuzz            build the libFuzzer targets (build-fuzz/) and run each for FUZZ_SECONDS
#   make demo            write demo.bin, the file of the README's sample screen
#   make install         install bin/zarviko and its man page under $(DESTDIR)$(PREFIX)
#   make uninstall       remove exactly what the last make install put there
#   make packager-check  build, test and stage-install as a distribution does (plain CMake, Release, /usr),
#                        with CMake's default generator and with Ninja, the tests on and off
#   make distro-check    as root: in fresh minimal Debian 12, 13 and unstable systems (mmdebstrap, kept in
#                        $(DISTRO_CACHE)), a clean copy of the tree: the README's prerequisites and its two
#                        commands, then the packager's build with Debian's flags and its tests; one line a
#                        distribution (unstable is told, never fails). DISTRO_SUITES=trixie for one;
#                        DISTRO_PACKAGER_ONLY=1 for the packager's build alone (what CI runs)
#
# Each target asks only for the Debian packages it needs: installed when run as root, otherwise the one
# command to run is printed.
RUN_PACKAGES := cmake ninja-build g++ ncurses-base
TEST_PACKAGES := $(RUN_PACKAGES) pkg-config libncurses-dev clang clang-sanitizer-runtime libgtest-dev libgmock-dev libvterm-dev groff-base man-db
# What a packager's build with the tests needs (the default generator is make's; dpkg-dev gives the flags).
PACKAGER_PACKAGES := cmake make g++ pkg-config dpkg-dev ncurses-base libncurses-dev libgtest-dev libgmock-dev \
                     libvterm-dev groff-base man-db
BENCH_PACKAGES := $(RUN_PACKAGES) pkg-config libbenchmark-dev libvterm-dev hexedit hexcurse strace
BUILD ?= build
JOBS ?= $(shell nproc)
CXX_COMPILER ?= g++
FUZZ_SECONDS ?= 10
FUZZ_TARGETS := key_decoder_fuzz conversion_fuzz get_field_fuzz editor_fuzz terminfo_fuzz
PREFIX ?= /usr/local
DISTRO_CACHE ?= /var/cache/zarviko-distro
DISTRO_SUITES ?= bookworm trixie sid
DISTRO_PACKAGER_ONLY ?= 0
DESTDIR ?=

.PHONY: all deps deps-test deps-bench run test test-plain test-sanitize fuzz bench demo install uninstall \
        packager-check distro-check clean

# $(call need,PACKAGES): installs the missing ones as root, otherwise names the command and stops
# (tools/need-packages.sh; clang-sanitizer-runtime there is the run-time of the clang the system has).
need = @sh tools/need-packages.sh $(1)

# ON when $(BUILD) was configured with the option on, OFF otherwise: before the first configure, and after
# one that failed (a make test on a machine without GoogleTest must not keep make run from building).
option_in_build = $(shell [ -f $(BUILD)/build.ninja ] && grep -qs '^$(1):BOOL=ON$$' $(BUILD)/CMakeCache.txt \
                    && echo ON || echo OFF)

# $(call configure,TESTS,BENCH): configures $(BUILD) the first time and again only to switch the tests or the
# benchmarks on; what a build tree has on stays on, so that make after make test still builds the tests.
# The program is linked with the C++ run-time inside it (a faster start) and its relative relocations
# packed where the linker does that; plain cmake leaves both off.
define configure
	@if [ ! -f $(BUILD)/build.ninja ] || [ $(call option_in_build,ZARVIKO_TESTS) != $(1) ] || \
	    [ $(call option_in_build,ZARVIKO_BENCH) != $(2) ] || \
	    [ $(call option_in_build,ZARVIKO_STATIC_CXX_RUNTIME) != ON ] || \
	    [ $(call option_in_build,ZARVIKO_PACK_RELOCATIONS) != ON ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) \
	    -DZARVIKO_WERROR=ON -DZARVIKO_STATIC_CXX_RUNTIME=ON -DZARVIKO_PACK_RELOCATIONS=ON \
	    -DZARVIKO_TESTS=$(1) -DZARVIKO_BENCH=$(2); \
	fi
endef

all: deps
	$(call configure,$(call option_in_build,ZARVIKO_TESTS),$(call option_in_build,ZARVIKO_BENCH))
	cmake --build $(BUILD) -j $(JOBS)

deps:
	$(call need,$(RUN_PACKAGES))
deps-test:
	$(call need,$(TEST_PACKAGES))
deps-bench:
	$(call need,$(BENCH_PACKAGES))

run: deps
	@[ -n "$(FILE)" ] || { echo "usage: make run FILE=path/to/file"; exit 1; }
	$(call configure,$(call option_in_build,ZARVIKO_TESTS),$(call option_in_build,ZARVIKO_BENCH))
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

test-plain: deps-test
	$(call configure,ON,$(call option_in_build,ZARVIKO_BENCH))
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 120

test-sanitize: deps-test
	@[ -f build-sanitize/build.ninja ] || cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DZARVIKO_SANITIZE=ON -DZARVIKO_WERROR=ON -DZARVIKO_TESTS=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) --timeout 300

# Each target starts from its seeds in tests/fuzz/corpus/<target> and keeps what it finds in
# build-fuzz/corpus/<target>; a crash leaves its input in build-fuzz/artifacts/ and fails the run.
fuzz: deps-test
	@[ -f build-fuzz/build.ninja ] || cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DZARVIKO_SANITIZE=ON -DZARVIKO_FUZZ=ON \
	  -DZARVIKO_WERROR=ON -DZARVIKO_TESTS=ON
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

# The peers run beside ZARVIKO and strace counts the system calls.
bench: deps-bench
	$(call configure,$(call option_in_build,ZARVIKO_TESTS),ON)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/zarviko_bench
	$(BUILD)/bench/zarviko_peer_bench $(BUILD)/zarviko

demo:
	sh tools/make-demo.sh demo.bin

install: deps
	$(call configure,$(call option_in_build,ZARVIKO_TESTS),$(call option_in_build,ZARVIKO_BENCH))
	cmake --build $(BUILD) -j $(JOBS) --target zarviko
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	@awk -v d="$(DESTDIR)" '{ print d $$0 }' $(BUILD)/install_manifest.txt >$(BUILD)/installed-files.txt

# installed-files.txt: CMake's list of what the last install wrote, with DESTDIR in front.
uninstall:
	@[ -f $(BUILD)/installed-files.txt ] || \
	  { echo "$(BUILD)/installed-files.txt is missing: no make install recorded here"; exit 1; }
	@while IFS= read -r f; do rm -f -- "$$f" && echo "removed $$f"; done <$(BUILD)/installed-files.txt
	@rm -f $(BUILD)/installed-files.txt

# Each in a tree of its own under build-packager/, none of them the Makefile's.
packager-check: deps-test
	@mkdir -p build-packager
	@for g in default Ninja; do for t in ON OFF; do \
	  sh tools/packager-build.sh $$g $$t build-packager/$$g-$$t >build-packager/$$g-$$t.log 2>&1 \
	    || { tail -n 40 build-packager/$$g-$$t.log; echo "packager-check: $$g, tests $$t failed"; exit 1; }; \
	  tail -n 1 build-packager/$$g-$$t.log; \
	done; done

distro-check:
	ZARVIKO_DISTRO_CACHE="$(DISTRO_CACHE)" PACKAGER_PACKAGES="$(PACKAGER_PACKAGES)" \
	  sh tools/distro-check.sh $(if $(filter 1,$(DISTRO_PACKAGER_ONLY)),--packager-only) $(DISTRO_SUITES)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-packager
