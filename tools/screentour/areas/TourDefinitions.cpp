#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourDefinitions(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
