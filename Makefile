# The two commands a newcomer needs: 'make play' and 'make test'. Both install what is missing.
BUILD_DIR ?= build/release
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
# CI builds with warnings as errors; a local build only shows them.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build play test bench format clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBROADSIDE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Until the game window exists, play runs the headless game through a short demo script and
# prints its debug log and state lines.
PLAY_ARGS ?= --headless --script scripts/demo.script --log - --data-dir build/play-data
play: build
	@echo "The game window is not built yet: running the headless game with scripts/demo.script."
	@$(BUILD_DIR)/broadside $(PLAY_ARGS) $(ARGS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD_DIR)/bench/broadside_bench

format:
	@find src tests bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	@rm -rf build
