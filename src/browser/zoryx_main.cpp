// ZORYX entry point (start-up comes with the browser).
int main() { return 0; }
