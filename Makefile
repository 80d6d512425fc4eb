# The two commands of the README. Both install what they need first.
.PHONY: setup build run test bench clean

setup:
	@scripts/setup.sh

build: setup
	@scripts/build.sh

run: build
	@scripts/run.sh

test: build
	@scripts/test.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf build
