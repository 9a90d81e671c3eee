# Everyday commands: `make run` starts the program, `make test` runs every test.
JOBS ?= $(shell nproc)
export VELTRANE_FUZZ_SECONDS ?= 60

.PHONY: deps build build-release build-fuzz test run bench format install

deps:
	scripts/install-deps.sh

# Sanitized build used by the tests.
build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_SANITIZE=ON
	cmake --build build -j $(JOBS)

build-release: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=OFF
	cmake --build build-release -j $(JOBS)

build-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVELTRANE_FUZZ=ON -DVELTRANE_SANITIZE=ON -DVELTRANE_BUILD_APP=OFF \
	    -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)

# The fuzzers run also when a test before them failed; the command then fails.
test: build build-fuzz
	status=0; \
	ctest --test-dir build --output-on-failure -j $(JOBS) || status=$$?; \
	ctest --test-dir build-fuzz --output-on-failure -j $(JOBS) || status=$$?; \
	exit $$status

# Installs the program like a desktop program: the executable, its desktop entry, icons and
# file types under PREFIX (DESTDIR is honoured for staged installs).
PREFIX ?= /usr/local
install: build-release
	cmake --install build-release --prefix $(PREFIX)

# ARGS is one path, spaces and all; it reaches the program through the environment, so no
# character in it is read by make or the shell.
override ARGS := $(value ARGS)
export ARGS
run: build-release
	./build-release/app/native/veltrane $${ARGS:+"$$ARGS"}

bench: build-release
	scripts/run-benchmarks.sh build-release

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
	cd app && npm run --silent format
