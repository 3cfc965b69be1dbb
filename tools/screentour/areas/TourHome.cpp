#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourHome(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
