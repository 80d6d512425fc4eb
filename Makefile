# The two commands of the README. Both install what they need first.
.PHONY: setup build run test bench clean package package-test

setup:
	@scripts/setup.sh

build: setup
	@scripts/build.sh

run: build
	@scripts/run.sh

test: build
	@scripts/test.sh

# The Debian package (build/cmake/package/nuvora_*.deb), and its test in a clean Debian 12 root.
package: build
	@scripts/package.sh

package-test: package
	@scripts/package-root.sh
	@scripts/in-private-network.sh scripts/package-test.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf build
