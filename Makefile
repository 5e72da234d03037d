# Thin wrapper over CMake + Ninja.
#   make                 build build/zarviko
#   make run FILE=x.bin  build and open x.bin
#   make test            build and run every test, then again under ASan+UBSan
#   make test SANITIZE=1 only the sanitizer build's tests
#   make bench           build and run the benchmarks
PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ncurses-base libncurses-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libvterm-dev
BUILD ?= build
JOBS ?= $(shell nproc)
CXX_COMPILER ?= g++

.PHONY: all deps configure run test test-plain test-sanitize bench clean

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
test: test-plain test-sanitize
endif

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 120

test-sanitize: deps
	@[ -f build-sanitize/build.ninja ] || cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DZARVIKO_SANITIZE=ON -DZARVIKO_WERROR=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: all
	$(BUILD)/bench/zarviko_bench
	$(BUILD)/bench/zarviko_session_bench $(BUILD)/zarviko

clean:
	rm -rf $(BUILD) build-sanitize
