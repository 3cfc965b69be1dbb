#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourKit(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
