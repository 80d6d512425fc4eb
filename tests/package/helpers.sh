# Helpers of the package test (scripts/package-test.sh and the scripts it runs): progress lines,
# failures, and commands inside the test root ($root) as its root user or as the user "tester".
step() { echo "package-test: $* ($SECONDS s)"; }
fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}


# Runs a command inside the root as its root user (bubblewrap: a mount namespace pivoted into the
# root, so sandboxes inside work as on a real system).
in_root() {
  bwrap --bind "$root" / --dev /dev --perms 01777 --tmpfs /dev/shm --proc /proc --bind "$xsock" /tmp/.X11-unix \
    --ro-bind /etc/resolv.conf /etc/resolv.conf --cap-add ALL --unshare-pid --die-with-parent \
    --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv DEBIAN_FRONTEND noninteractive --setenv LC_ALL C.UTF-8 \
    "$@"
}
# The same as the ordinary user "tester".
as_user() {
  in_root --setenv HOME /home/tester --setenv USER tester --unsetenv XDG_RUNTIME_DIR \
    setpriv --reuid=tester --regid=tester --init-groups "$@"
}
