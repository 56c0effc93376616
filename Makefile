# Entry points: `make demo` builds and aligns a bundled example, `make test`
# builds with sanitizers and runs every test.  Both install what they need.
JOBS ?= $(shell nproc)
RELEASE := build/release
TESTBUILD := build/test

.PHONY: deps build demo test install bench fuzz clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DVERALIN_TESTS=OFF >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

demo: build
	@scripts/demo.sh $(RELEASE)/veralin

test: deps
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERALIN_SANITIZE=ON >/dev/null
	cmake --build $(TESTBUILD) -j $(JOBS)
	ctest --test-dir $(TESTBUILD) --output-on-failure --timeout 900 -j $(JOBS)

install: build
	cmake --install $(RELEASE) --prefix $(or $(PREFIX),/usr/local)

bench:
	@bench/run.sh $(BENCH_ARGS)

fuzz:
	@scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
