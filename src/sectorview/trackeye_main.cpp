// TRACKEYE entry point (the viewer comes with the sector viewer).
int main() { return 0; }
