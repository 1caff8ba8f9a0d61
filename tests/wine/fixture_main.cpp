// An executable that only carries (or lacks) a version resource for the tests to read.
int main() {
  return 0;
}
