#include "app/ExecuteApplication.h"

int main(int argc, char** argv) {
    return ExecuteApplication(argc, argv);
}
