// PLACEHOLDER: replaced by the sample-tree tool.
int main() { return 0; }
