# Zarvek: `make run` installs what is missing, builds and flies; `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test clean

deps:
	@bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, the libraries it links and the models and images it loads: no test
# program or benchmark stands between a fresh clone and the first frame.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zarvek assets
	cd $(BUILD)/run && ../bin/zarvek

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
