// slconvert: moves a game from version 1.03 to version 2.05.
int main() { return 0; }
